// The service's listener: the service lock, the socket, the accept loop that serves each
// connection on a thread of its own (serve_connection.h), and the end once no program
// has been connected for the linger time.
#include "service/server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "service/endpoint.h"
#include "service/serve_connection.h"
#include "service/service_hooks.h"

namespace sorcom::service {
namespace {

// How long a new service waits for its first program: as long as a client waits for a
// service it started.
constexpr int kFirstClientMs = 10000;

std::atomic<int> g_connections{0};
int g_wake[2] = {-1, -1};
std::mutex g_idle_mutex;
std::condition_variable g_idle;

void Wake() {
  const char byte = 1;
  (void)!write(g_wake[1], &byte, 1);
}

// A connection's thread is done with it (its locals are gone).
void ConnectionEnded() {
  {
    // Notified under the mutex: a waiter that sees no connection left can return (and
    // the process end) only after this thread is done with the condition variable.
    std::lock_guard<std::mutex> guard(g_idle_mutex);
    --g_connections;
    g_idle.notify_all();
  }
  Wake();
}

// Tells the starter that a service now has the socket (`listening`: this one, or another
// that holds it), or, closing without a byte, that none will: the starter then stops
// starting services rather than trying again until its bound.
void SignalReady(int fd, bool listening = true) {
  if (fd < 0) return;
  const char byte = 1;
  if (listening) (void)!write(fd, &byte, 1);
  close(fd);
}

// Takes the lock that one service holds for its life, or gives up at once: another
// service has the socket, or is about to listen at it, or is ending (its starter then
// starts one again).
bool TakeServiceLock(int lock_fd) { return flock(lock_fd, LOCK_EX | LOCK_NB) == 0; }

// Accepts connections, each served on a thread of its own, until no program has been
// connected for `linger_ms` (never when negative).
void AcceptLoop(int listen_fd, int linger_ms) {
  // The linger time runs once a program has come and gone; until the first one connects
  // the service waits as long as its starter waits for it.
  bool served = false;
  for (;;) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {g_wake[0], POLLIN, 0}};
    const int idle = served ? linger_ms : std::max(linger_ms, kFirstClientMs);
    const int timeout = g_connections.load() == 0 && linger_ms >= 0 ? idle : -1;
    const int rc = poll(fds, 2, timeout);
    if (rc < 0 && errno == EINTR) continue;
    if (rc < 0) break;
    if (rc == 0) {
      if (g_connections.load() == 0) break;
      continue;
    }
    if (fds[1].revents & POLLIN) {
      char drain[64];
      while (read(g_wake[0], drain, sizeof drain) > 0) {
      }
    }
    if (fds[0].revents & POLLIN) {
      const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      served = true;
      ++g_connections;
      try {
        std::thread([fd] {
          ServeConnection(fd);
          ConnectionEnded();
        }).detach();
      } catch (...) {
        close(fd);
        --g_connections;
      }
    }
  }
}

}  // namespace

int RunServer(const ServerOptions& options) {
  signal(SIGPIPE, SIG_IGN);
  // Holds no directory of its starter's busy; every call runs in its caller's directory.
  (void)!chdir("/");
  std::string error;
  if (!EnsurePrivateDirectory(SocketDirectory(options.socket), error)) {
    std::fprintf(stderr, "sorcomd: %s\n", error.c_str());
    SignalReady(options.ready_fd, false);
    return 1;
  }
  const std::string lock_path = LockPathFor(options.socket);
  const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) {
    std::fprintf(stderr, "sorcomd: cannot open %s: %s\n", lock_path.c_str(), std::strerror(errno));
    SignalReady(options.ready_fd, false);
    return 1;
  }
  if (!TakeServiceLock(lock_fd)) {
    // Another service holds the socket: the client connects to that one.
    SignalReady(options.ready_fd);
    return 0;
  }
  const int listen_fd = ListenAt(options.socket, error);
  if (listen_fd < 0) {
    std::fprintf(stderr, "sorcomd: %s\n", error.c_str());
    SignalReady(options.ready_fd, false);
    return 1;
  }
  const std::string pid_text = std::to_string(getpid()) + "\n";
  if (ftruncate(lock_fd, 0) == 0) (void)!pwrite(lock_fd, pid_text.data(), pid_text.size(), 0);
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    SignalReady(options.ready_fd, false);
    return 1;
  }

  InstallServiceHooks();
  SignalReady(options.ready_fd);
  AcceptLoop(listen_fd, options.linger_ms);
  // Gone before the lock is let go, so a new service never finds it removed under it.
  unlink(options.socket.c_str());
  close(listen_fd);
  _exit(0);
}

bool ServeInThisProcess(const std::string& socket, std::string& error) {
  signal(SIGPIPE, SIG_IGN);
  if (!EnsurePrivateDirectory(SocketDirectory(socket), error)) return false;
  const int listen_fd = ListenAt(socket, error);
  if (listen_fd < 0) return false;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = "pipe failed";
    close(listen_fd);
    return false;
  }
  InstallServiceHooks();
  std::thread([listen_fd] { AcceptLoop(listen_fd, -1); }).detach();
  return true;
}

bool WaitForNoConnections(int timeout_ms) {
  std::unique_lock<std::mutex> guard(g_idle_mutex);
  return g_idle.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                         [] { return g_connections.load() == 0; });
}

}  // namespace sorcom::service
