// A child process whose standard output is followed line by line while it runs, so that
// a test can run several programs at once and act when one of them has printed
// something. Its standard error is the test's. A child still running when the object
// goes is killed; the guards only keep a broken test from hanging and are never a measure
// of speed.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sorcom::testing {

class ProbeProcess {
 public:
  // Runs argv[0] with exactly the environment `env` ("NAME=value" entries).
  ProbeProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~ProbeProcess();
  ProbeProcess(const ProbeProcess&) = delete;
  ProbeProcess& operator=(const ProbeProcess&) = delete;

  // The first line printed that starts with `prefix`, waiting for it; nullopt when the
  // output ended or the guard ran out first.
  std::optional<std::string> WaitFor(const std::string& prefix, int guard_seconds = 60);
  // Whether such a line has been printed, without waiting.
  bool Seen(const std::string& prefix);
  // Waits for the child to end; its exit status, or 128 + the signal that ended it. A
  // child still running after the guard is killed.
  int Wait(int guard_seconds = 60);
  // Ends the child at once (SIGKILL) and waits for it.
  void Kill();
  // Every line printed so far, in order.
  std::vector<std::string> Lines();
  // Everything written to stderr so far.
  std::string Errors();
  pid_t pid() const { return pid_; }

 private:
  void ReadOutput(int fd);
  std::optional<std::string> FindLocked(const std::string& prefix) const;

  pid_t pid_ = -1;
  int status_ = -1;
  bool reaped_ = false;
  std::thread reader_;
  std::thread error_reader_;
  std::string errors_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool ended_ = false;  // the output reached its end
};

}  // namespace sorcom::testing
