// The floor of a call through the service: a bare Unix-socket echo whose request and
// reply have the count call's sizes, served by a thread per connection, either in the
// benchmark's own process (EchoSocket) or in a process of its own as the service is
// (EchoProcessSocket: the benchmark runs itself again with --echo-server PATH; its main
// hands that to ServeEchoIfAsked first).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace echo_floor {

// The count call on the wire: a 4-byte length, then the frame type (1), the export's
// number (4), the working directory (a 4-byte length and no bytes: a bank query reads no
// file, so its call carries none) and the synth index (8); the reply is a 4-byte length,
// its type (1) and the count (8).
constexpr size_t kRequestSize = 4 + 1 + 4 + 4 + 8;
constexpr size_t kReplySize = 4 + 1 + 8;

inline bool ReadExactly(int fd, char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = recv(fd, data, size, 0);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

inline bool WriteExactly(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Listens at `path`.
inline bool ListenEcho(const std::string& path, int& listener) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  unlink(path.c_str());
  listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
         listen(listener, 128) == 0;
}

// A thread per connection reads each whole request and answers with a reply of the
// count's size. Runs for as long as its process lives.
inline void ServeEcho(int listener) {
  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::thread([fd] {
      std::string in(kRequestSize, '\0');
      const std::string out(kReplySize, '\1');
      while (ReadExactly(fd, in.data(), in.size()) && WriteExactly(fd, out.data(), out.size())) {
      }
      close(fd);
    }).detach();
  }
}

inline std::string EchoPath(const char* kind) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/sorcom-echo-" + kind + "-" +
         std::to_string(getpid()) + ".socket";
}

// In this process: a switch between client and server costs no change of address space.
// The path lives on for the exit handler that removes the socket: a static string would
// be destroyed before that handler runs, since the handler is registered while the string
// is still being made.
inline const std::string& EchoSocket() {
  static const std::string& path = *new std::string([] {
    std::string p = EchoPath("thread");
    int listener = -1;
    if (!ListenEcho(p, listener)) return std::string();
    std::thread(ServeEcho, listener).detach();
    std::atexit([] { unlink(EchoSocket().c_str()); });
    return p;
  }());
  return path;
}

// Puts `fd` at `target` in a child about to exec, without its close-on-exec flag.
inline void KeepAs(int fd, int target) {
  if (fd == target) {
    fcntl(fd, F_SETFD, 0);
  } else {
    dup2(fd, target);
  }
}

inline pid_t& EchoProcess() {
  static pid_t pid = -1;
  return pid;
}

// In a process of its own, as the service is: this program run again with
// --echo-server PATH, which ends when this process closes the pipe it reads (descriptor 3
// brings its ready byte, descriptor 4 is the pipe).
// The server removes its socket as it ends, and so does this process at its exit.
inline const std::string& EchoProcessSocket() {
  static const std::string& path = *new std::string([] {
    std::string p = EchoPath("process");
    int ready[2], life[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(life, O_CLOEXEC) != 0) return std::string();
    // Kept out of 3 and 4, so the moves below never overwrite each other.
    const int ready_fd = fcntl(ready[1], F_DUPFD_CLOEXEC, 10);
    const int life_fd = fcntl(life[0], F_DUPFD_CLOEXEC, 10);
    const pid_t child = fork();
    if (child == 0) {
      KeepAs(ready_fd, 3);
      KeepAs(life_fd, 4);
      execl("/proc/self/exe", "echo-server", "--echo-server", p.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int fd : {ready[1], life[0], ready_fd, life_fd}) close(fd);
    char byte = 0;
    const bool up = child > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!up) return std::string();
    EchoProcess() = child;
    std::atexit([] {
      kill(EchoProcess(), SIGTERM);
      waitpid(EchoProcess(), nullptr, 0);
      unlink(EchoProcessSocket().c_str());
    });
    return p;  // life[1] stays open as long as this process lives
  }());
  return path;
}

inline int ConnectEcho(const std::string& path) {
  if (path.empty()) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

// One request and its reply.
inline bool EchoRoundTrip(int fd) {
  char request[kRequestSize];
  std::memset(request, 3, sizeof request);
  char reply[kReplySize];
  return WriteExactly(fd, request, sizeof request) && ReadExactly(fd, reply, sizeof reply);
}

// For main: runs the echo server and never returns when asked to (--echo-server PATH).
inline void ServeEchoIfAsked(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--echo-server") != 0) return;
  // The socket goes with the server, even when the benchmark ended without its exit
  // handlers (killed, or _exit): the pipe closes all the same.
  static const std::string path = argv[2];
  signal(SIGTERM, [](int) {
    unlink(path.c_str());
    _exit(0);
  });
  std::thread([] {
    char byte;
    while (read(4, &byte, 1) > 0) {
    }
    unlink(path.c_str());
    _exit(0);
  }).detach();
  int listener = -1;
  if (!ListenEcho(argv[2], listener)) _exit(1);
  (void)!write(3, "1", 1);
  close(3);
  ServeEcho(listener);
  _exit(0);
}

}  // namespace echo_floor
