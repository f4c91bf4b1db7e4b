// The service's listener: the service lock, the MIDI devices' lock, the state keeper's
// start, the socket (its own or a socket unit's), the accept loop that serves each
// connection on a thread of its own (serve_connection.h), and the end: once no program
// has been connected for the linger time, or when asked to stop.
#include "service/server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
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

#include "service/call_execution.h"
#include "service/endpoint.h"
#include "service/round_trip.h"
#include "service/serve_connection.h"
#include "service/server_library.h"
#include "service/service_hooks.h"
#include "service/service_status.h"
#include "service/state_keeper.h"

namespace sorcom::service {
namespace {

// How long a new service waits for its first program: as long as a client waits for a
// service it started.
constexpr int kFirstClientMs = 10000;
// How long the running calls of a service that is asked to stop have to end.
constexpr auto kStopGrace = std::chrono::seconds(10);
// How long a service a socket unit started waits for the one before it to let go.
constexpr auto kActivatedLockWait = std::chrono::seconds(3);

std::atomic<int> g_connections{0};
std::atomic<bool> g_stop{false};
int g_wake[2] = {-1, -1};
std::mutex g_idle_mutex;
std::condition_variable g_idle;

void Wake() {
  const char byte = 1;
  (void)!write(g_wake[1], &byte, 1);
}

void OnStopSignal(int) {
  g_stop.store(true);
  Wake();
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

// The starter's pipe: '1' when a service now has the socket (this one, or another that
// holds it); 'W' and a line while this one waits; 'E' and a line, or the end without a
// byte, when none will serve it, so the starter stops starting services rather than
// trying again until its bound.
void Tell(int fd, char kind, const std::string& line = "") {
  if (fd < 0) return;
  std::string bytes(1, kind);
  if (kind != '1') bytes += line + "\n";
  (void)!write(fd, bytes.data(), bytes.size());
}
void SignalReady(int& fd) {
  Tell(fd, '1');
  if (fd >= 0) close(fd);
  fd = -1;
}
int Refuse(int& fd, const std::string& why) {
  std::fprintf(stderr, "sorcomd: %s\n", why.c_str());
  Tell(fd, 'E', why);
  if (fd >= 0) close(fd);
  fd = -1;
  return 1;
}

std::string ReadText(int fd) {
  char text[1024];
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  std::string s(text, n > 0 ? static_cast<size_t>(n) : 0);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

void WriteText(int fd, const std::string& text) {
  if (ftruncate(fd, 0) == 0) (void)!pwrite(fd, text.data(), text.size(), 0);
}

// The path a listening socket handed over is bound to ("" when it is not a Unix socket
// bound to a path).
std::string BoundPath(int fd) {
  sockaddr_un address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      address.sun_family != AF_UNIX || length <= offsetof(sockaddr_un, sun_path) ||
      address.sun_path[0] == '\0') {
    return {};
  }
  return std::string(address.sun_path,
                     strnlen(address.sun_path, length - offsetof(sockaddr_un, sun_path)));
}

bool TakeLock(int fd, bool wait) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (!wait) return false;
  // The service before this one may still be ending.
  const auto deadline = std::chrono::steady_clock::now() + kActivatedLockWait;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  }
  return false;
}

// Accepts connections, each served on a thread of its own, until no program has been
// connected for `linger_ms` (never when negative) or the service is asked to stop.
void AcceptLoop(int listen_fd, int linger_ms, int max_connections) {
  // The linger time runs once a program has come and gone; until the first one connects
  // the service waits as long as its starter waits for it.
  bool served = false;
  while (!g_stop.load()) {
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
    if (!(fds[0].revents & POLLIN) || g_stop.load()) continue;
    const int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    served = true;
    if (max_connections > 0 && g_connections.load() >= max_connections) {
      // Every connection costs a thread: past the bound the next is told why, unread.
      Writer refused(Frame::kRefused);
      refused.Text("the SORCOM service serves at most " + std::to_string(max_connections) +
                   " connections at once; end some programs and try again");
      SetSendTimeout(fd, 1000);
      SendFrame(fd, refused.bytes());
      close(fd);
      continue;
    }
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

// Running calls stop as a halt stops them (a sample download still completes its
// stream), with a bound on how long they have.
void EndRunningCalls() {
  if (RunningCalls() == 0) return;
  RaiseHalt();
  const auto deadline = std::chrono::steady_clock::now() + kStopGrace;
  while (RunningCalls() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

uint16_t RandomFirstHandle() {
  uint16_t handle = 0;
  if (getrandom(&handle, sizeof handle, 0) != static_cast<ssize_t>(sizeof handle)) {
    handle = static_cast<uint16_t>(getpid());
  }
  return handle == 0 ? 1 : handle;
}

}  // namespace

void RequestStop() {
  g_stop.store(true);
  Wake();
}

int OpenConnections() { return g_connections.load(); }

int RunServer(const ServerOptions& options) {
  signal(SIGPIPE, SIG_IGN);
  // Holds no directory of its starter's busy; every call runs in its caller's directory.
  (void)!chdir("/");
  int ready = options.ready_fd;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) return Refuse(ready, "pipe failed");
  struct sigaction stop {};
  stop.sa_handler = &OnStopSignal;
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);

  const bool activated = options.listen_fd >= 0;
  ServiceFacts& facts = TheService();
  facts.identity = IdentityFromEnvironment();
  facts.activated = activated;
  facts.max_connections = options.max_connections;
  facts.socket = activated ? BoundPath(options.listen_fd) : options.socket;
  const std::string& socket = facts.socket;
  if (socket.empty())
    return Refuse(ready, "the socket handed over is not a Unix socket with a path");

  std::string error;
  if (!EnsurePrivateDirectory(SocketDirectory(socket), error)) return Refuse(ready, error);
  const std::string lock_path = LockPathFor(socket);
  const int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0) {
    return Refuse(ready, "cannot open " + lock_path + ": " + std::strerror(errno));
  }
  if (!TakeLock(lock_fd, activated)) {
    const std::string holder = ReadText(lock_fd);
    const std::string why = "a service already runs at " + socket +
                            (holder.empty() ? std::string() : " (pid " + holder + ")");
    if (activated) return Refuse(ready, why + "; this one ends");
    // The starter connects to that one.
    std::fprintf(stderr, "sorcomd: %s\n", why.c_str());
    SignalReady(ready);
    return 0;
  }
  int midi_lock = -1;
  if (DrivesRealDevices(facts.identity)) {
    const std::string midi_path = MidiLockPathFor(socket);
    midi_lock = open(midi_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (midi_lock < 0 || flock(midi_lock, LOCK_EX | LOCK_NB) != 0) {
      const std::string holder = midi_lock >= 0 ? ReadText(midi_lock) : std::string();
      return Refuse(ready, "the MIDI devices are in use by the SORCOM service " +
                               (holder.empty() ? std::string("of another state") : holder) +
                               "; stop it first (sorcom service stop, with its options)");
    }
    WriteText(midi_lock, "at " + socket + " (pid " + std::to_string(getpid()) + "; " +
                             Describe(facts.identity) + ")");
  }

  InstallServiceHooks();
  // Handles of a new service start somewhere else than the last one's, so programs that
  // come back with their old windows rarely find them taken.
  ServiceHost().Windows().StartHandlesAt(RandomFirstHandle());
  if (facts.identity.pace) local::SorcomVirtualSetWirePacing(1);
  StateKeeper::Options keep;
  keep.state = facts.identity.state;
  keep.wait = true;
  keep.holder = "the SORCOM service at " + socket + " (pid " + std::to_string(getpid()) + ")";
  keep.notice = [&ready](const std::string& text) {
    std::fprintf(stderr, "sorcomd: %s\n", text.c_str());
    Tell(ready, 'W', text);
  };
  TheKeeper().Start(keep);
  if (!keep.state.empty() && !TheKeeper().active()) return Refuse(ready, TheKeeper().problem());

  int listen_fd = options.listen_fd;
  if (!activated) {
    // A socket that answers belongs to a listener that holds no service lock: a socket
    // unit waiting to start this service. It is left alone; the starter connects to it.
    const int probe = ConnectToService(socket, 200);
    if (probe >= 0) {
      close(probe);
      std::fprintf(stderr, "sorcomd: %s is served by a socket unit; not taken\n", socket.c_str());
      flock(lock_fd, LOCK_UN);
      SignalReady(ready);
      return 0;
    }
    listen_fd = ListenAt(socket, error);
    if (listen_fd < 0) return Refuse(ready, error);
  }
  WriteText(lock_fd, std::to_string(getpid()) + "\n");
  SignalReady(ready);
  AcceptLoop(listen_fd, options.linger_ms, options.max_connections);
  EndRunningCalls();
  // Gone before the lock is let go, so a new service never finds it removed under it. A
  // socket unit's socket stays: the unit starts the next service.
  if (!activated) unlink(socket.c_str());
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
  TheService().identity = IdentityFromEnvironment();
  TheService().socket = socket;
  InstallServiceHooks();
  std::thread([listen_fd] { AcceptLoop(listen_fd, -1, 0); }).detach();
  return true;
}

bool WaitForNoConnections(int timeout_ms) {
  std::unique_lock<std::mutex> guard(g_idle_mutex);
  return g_idle.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                         [] { return g_connections.load() == 0; });
}

}  // namespace sorcom::service
