// fork/exec with pipes or a pseudo-terminal, reading with poll until the child is done.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace sorcom::testing {
namespace {

[[noreturn]] void Exec(const ProcessPlan& plan) {
  for (const auto& [k, v] : plan.env) setenv(k.c_str(), v.c_str(), 1);
  std::vector<char*> argv;
  for (const std::string& a : plan.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

int StatusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  // A child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

using Clock = std::chrono::steady_clock;

bool Expired(Clock::time_point deadline) { return Clock::now() >= deadline; }

}  // namespace

ProcessResult RunProcess(const ProcessPlan& plan) {
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
    return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    Exec(plan);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  signal(SIGPIPE, SIG_IGN);
  size_t written = 0;
  if (plan.input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  ProcessResult result;
  const auto deadline = Clock::now() + std::chrono::seconds(plan.guard_seconds);
  bool out_open = true, err_open = true;
  while ((out_open || err_open) && !Expired(deadline)) {
    pollfd fds[3] = {{out_open ? out[0] : -1, POLLIN, 0},
                     {err_open ? err[0] : -1, POLLIN, 0},
                     {in[1], POLLOUT, 0}};
    if (poll(fds, 3, 200) < 0 && errno != EINTR) break;
    char buf[4096];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        (i == 0 ? out_open : err_open) = false;
      } else {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      }
    }
    if (in[1] >= 0 && fds[2].revents != 0) {
      const ssize_t n = write(in[1], plan.input.data() + written, plan.input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == plan.input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  if (out_open || err_open) kill(pid, SIGKILL);
  close(out[0]);
  close(err[0]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  result.status = StatusOf(raw);
  return result;
}

ProcessResult RunOnTerminal(const ProcessPlan& plan,
                            const std::vector<std::pair<std::string, std::string>>& replies) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return {};
  const std::string slave_name = ptsname(master);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);
    termios t{};
    tcgetattr(slave, &t);
    if (!plan.terminal_echo) t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(slave, TCSANOW, &t);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    Exec(plan);
  }
  ProcessResult result;
  const auto deadline = Clock::now() + std::chrono::seconds(plan.guard_seconds);
  size_t next = 0;
  size_t searched_from = 0;
  for (;;) {
    if (Expired(deadline)) {
      kill(pid, SIGKILL);
      break;
    }
    while (next < replies.size()) {
      const size_t at = result.out.find(replies[next].first, searched_from);
      if (at == std::string::npos) break;
      searched_from = at + replies[next].first.size();
      const std::string& typed = replies[next].second;
      if (write(master, typed.data(), typed.size()) < 0) break;
      ++next;
    }
    pollfd fd{master, POLLIN, 0};
    if (poll(&fd, 1, 200) < 0 && errno != EINTR) break;
    if (fd.revents == 0) continue;
    char buf[4096];
    const ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the child and every holder of the terminal are gone
    result.out.append(buf, static_cast<size_t>(n));
  }
  close(master);
  int raw = 0;
  waitpid(pid, &raw, 0);
  result.status = StatusOf(raw);
  return result;
}

}  // namespace sorcom::testing
