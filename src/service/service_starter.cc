// See service_starter.h.
#include "service/service_starter.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/files/paths.h"
#include "service/endpoint.h"
#include "service/wire.h"

namespace sorcom::service {
namespace {

std::atomic<StartNotice> g_notice{nullptr};

#ifndef SORCOM_LIBEXEC_FROM_LIBDIR
#define SORCOM_LIBEXEC_FROM_LIBDIR "../libexec/sorcom"
#endif

// sorcomd beside the library (a build tree), else in PREFIX/libexec/sorcom (installed).
std::string ServiceProgram() {
  const std::string beside = JoinPath(LoadedModuleDirectory(), "sorcomd");
  if (access(beside.c_str(), X_OK) == 0) return beside;
  return JoinPath(JoinPath(LoadedModuleDirectory(), SORCOM_LIBEXEC_FROM_LIBDIR), "sorcomd");
}

enum class Started { kListening, kNone, kRefused };

// Reads the starter's pipe until the service listens, refuses or ends: notices ('W' and a
// line) are passed on and do not count against the bound, since the service said why it
// waits.
Started AwaitReady(int fd, std::string& problem) {
  std::string pending;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWaitMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return Started::kNone;
    pollfd pfd{fd, POLLIN, 0};
    const int rc = poll(&pfd, 1, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return Started::kNone;
    char bytes[512];
    const ssize_t n = read(fd, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Started::kNone;
    pending.append(bytes, static_cast<size_t>(n));
    while (!pending.empty()) {
      if (pending[0] == '1') return Started::kListening;
      const size_t end = pending.find('\n');
      if (end == std::string::npos) break;
      const std::string line = pending.substr(1, end - 1);
      const char kind = pending[0];
      pending.erase(0, end + 1);
      if (kind == 'E') {
        problem = line;
        return Started::kRefused;
      }
      if (kind == 'W') {
        if (StartNotice notice = g_notice.load()) notice(line);
        // The wait is told: it lasts as long as the service says it waits.
        deadline = std::chrono::steady_clock::time_point::max() - std::chrono::hours(1);
      }
    }
  }
}

Started StartService(const std::string& socket, std::string& problem) {
  const std::string program = ServiceProgram();
  if (access(program.c_str(), X_OK) != 0) return Started::kNone;
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return Started::kNone;
  // Everything the child needs is made before the fork.
  const std::string fd_text = "3";
  const char* argv[] = {program.c_str(), "--socket",      socket.c_str(),
                        "--ready-fd",    fd_text.c_str(), nullptr};
  // Output still buffered in this process must not be written a second time by a child
  // that ends without exec (some runtimes flush at _exit).
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(ready[0]);
    close(ready[1]);
    return Started::kNone;
  }
  if (child == 0) {
    // The service is nobody's child: a new session, a grandchild the first child leaves.
    setsid();
    if (fork() != 0) _exit(0);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    dup2(ready[1], 3);
    // Nothing of the client's goes with the service, whatever the descriptor's number.
    if (close_range(4, ~0u, 0) != 0) {
      const long most = sysconf(_SC_OPEN_MAX);
      for (long fd = 4; fd < (most > 0 ? most : 1 << 20); ++fd) close(static_cast<int>(fd));
    }
    execv(program.c_str(), const_cast<char* const*>(argv));
    _exit(127);
  }
  close(ready[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  const Started started = AwaitReady(ready[0], problem);
  close(ready[0]);
  return started;
}

// Starts a service and connects to it. A service started while another is starting
// (another program's) ends at once and leaves the socket to the first, which may not
// listen yet; one started while the last one is ending finds its lock still held. So
// this goes on connecting, starting again after each refusal, until the start's bound.
int StartAndConnect(const std::string& socket, std::string& problem) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kStartWaitMs);
  for (;;) {
    const Started started = StartService(socket, problem);
    if (started == Started::kRefused) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const int fd = ConnectToService(socket, static_cast<int>(std::max<int64_t>(left.count(), 1)));
    if (fd >= 0 || started != Started::kListening) return fd;
    if (Clock::now() >= deadline) return -1;
    // The service that has the socket is not listening yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

void SetStartNotice(StartNotice notice) { g_notice.store(notice); }

int ConnectAndGreet(const std::string& socket, const Identity& identity, Role role, uint64_t token,
                    bool may_start, std::string& problem) {
  problem.clear();
  int fd = ConnectToService(socket, kStartWaitMs);
  if (fd < 0 && may_start) fd = StartAndConnect(socket, problem);
  if (fd < 0) return -1;
  Writer hello(Frame::kHello);
  hello.U32(kMagic);
  hello.U32(kProtocolVersion);
  hello.U32(kExportCount);
  hello.U8(static_cast<uint8_t>(role));
  hello.U64(token);
  hello.I64(getpid());
  std::vector<uint8_t> welcome;
  SetReceiveTimeout(fd, kStartWaitMs);
  // A service that refuses the connection says why and hangs up without reading: the
  // hello may fail to go out, and the reason is read all the same.
  const bool sent = SendFrame(fd, hello.bytes());
  if (!ReceiveFrame(fd, welcome, kMaxHello + 16 * 1024) ||
      (!sent && welcome[0] != static_cast<uint8_t>(Frame::kRefused))) {
    close(fd);
    return -1;
  }
  Reader r(welcome.data() + 1, welcome.size() - 1);
  if (welcome[0] == static_cast<uint8_t>(Frame::kRefused)) {
    problem = r.Text(4096);
    if (problem.empty()) problem = "the SORCOM service refused the connection";
    close(fd);
    return -1;
  }
  Identity theirs;
  r.I64();  // the service's pid
  if (welcome[0] != static_cast<uint8_t>(Frame::kWelcome) || !DecodeIdentity(r, theirs) ||
      !r.AtEnd()) {
    close(fd);
    return -1;
  }
  if (role != Role::kControl && !(theirs == identity)) {
    problem = "the SORCOM service at " + socket + " runs with " + Describe(theirs) +
              ", but this program asks for " + Describe(identity) +
              "; end it with 'sorcom service stop' to start one for these options";
    close(fd);
    return -1;
  }
  SetReceiveTimeout(fd, 0);
  return fd;
}

}  // namespace sorcom::service
