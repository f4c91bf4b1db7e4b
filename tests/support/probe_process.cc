// See probe_process.h.
#include "support/probe_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace sorcom::testing {

ProbeProcess::ProbeProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env) {
  // Everything the child needs is made before the fork: this process has threads.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    ended_ = true;
    return;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    ended_ = true;
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  if (pid_ < 0) {
    close(out[0]);
    close(err[0]);
    ended_ = true;
    return;
  }
  reader_ = std::thread([this, fd = out[0]] { ReadOutput(fd); });
  error_reader_ = std::thread([this, fd = err[0]] {
    char buffer[1024];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      std::lock_guard<std::mutex> guard(mutex_);
      errors_.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
  });
}

ProbeProcess::~ProbeProcess() {
  Kill();
  if (reader_.joinable()) reader_.join();
  if (error_reader_.joinable()) error_reader_.join();
}

std::string ProbeProcess::Errors() {
  std::lock_guard<std::mutex> guard(mutex_);
  return errors_;
}

void ProbeProcess::ReadOutput(int fd) {
  // Kept across reads, so "syn" followed by "ths 1\n" becomes the single line "synths 1".
  std::string partial;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard<std::mutex> guard(mutex_);
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        lines_.push_back(std::move(partial));
        partial.clear();
      } else {
        partial += buffer[i];
      }
    }
    changed_.notify_all();
  }
  close(fd);
  std::lock_guard<std::mutex> guard(mutex_);
  // A last line without a newline still counts, and is stored before ended_ wakes the waiters.
  if (!partial.empty()) lines_.push_back(std::move(partial));
  ended_ = true;
  changed_.notify_all();
}

std::optional<std::string> ProbeProcess::FindLocked(const std::string& prefix) const {
  for (const std::string& line : lines_) {
    if (line.compare(0, prefix.size(), prefix) == 0) return line;
  }
  return std::nullopt;
}

std::optional<std::string> ProbeProcess::WaitFor(const std::string& prefix, int guard_seconds) {
  std::unique_lock<std::mutex> guard(mutex_);
  std::optional<std::string> found;
  // The search runs before ended_ is looked at, so a line printed just before the end is still
  // found. Lines are not consumed: the same prefix finds the same first line again.
  changed_.wait_for(guard, std::chrono::seconds(guard_seconds),
                    [&] { return (found = FindLocked(prefix)).has_value() || ended_; });
  return found;
}

bool ProbeProcess::Seen(const std::string& prefix) {
  std::lock_guard<std::mutex> guard(mutex_);
  return FindLocked(prefix).has_value();
}

int ProbeProcess::Wait(int guard_seconds) {
  // A second call returns the kept status, and a child that never started gives -1.
  if (reaped_ || pid_ <= 0) return status_;
  bool ended;
  {
    std::unique_lock<std::mutex> guard(mutex_);
    ended = changed_.wait_for(guard, std::chrono::seconds(guard_seconds), [&] { return ended_; });
  }
  // The output ends when the child does (the service it may start writes elsewhere).
  if (!ended) kill(pid_, SIGKILL);
  int raw = 0;
  while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  // An exit with 3 gives 3; an end by SIGKILL, signal 9, gives 137.
  status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
  return status_;
}

void ProbeProcess::Kill() {
  // Once reaped, the process number may belong to another process, so it must not be signalled
  // again.
  if (reaped_ || pid_ <= 0) return;
  kill(pid_, SIGKILL);
  Wait();
}

std::vector<std::string> ProbeProcess::Lines() {
  std::lock_guard<std::mutex> guard(mutex_);
  return lines_;
}

}  // namespace sorcom::testing
