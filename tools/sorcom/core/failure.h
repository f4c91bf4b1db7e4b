// How a command fails: a one-line message, the library's result code when there is one,
// and the exit status of the process.
//
// Exit statuses: 0 success; 1 a failed operation (any nonzero result code of the library,
// a file that cannot be read or written, a synth that does not answer, an interrupted
// operation); 2 a usage error (unknown command or option, a number out of range, a synth
// number that is not among the synths found).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace sorcom_tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

class Failure : public std::runtime_error {
 public:
  Failure(std::string message, int exit_status = kExitFailed, int code = -1)
      : std::runtime_error(std::move(message)), exit_status_(exit_status), code_(code) {}
  int exit_status() const { return exit_status_; }
  // The library's result code, or -1 when the failure is not one.
  int code() const { return code_; }
  // The library has told the message on stderr itself.
  bool told() const { return told_; }
  Failure& MarkTold() {
    told_ = true;
    return *this;
  }

 private:
  int exit_status_;
  int code_;
  bool told_ = false;
};

// A usage error (exit status 2).
inline Failure UsageError(std::string message) { return Failure(std::move(message), kExitUsage); }

// The exit status a result code of the library maps to: 0 for success, 2 for a bad synth
// or scratch bank index, 1 for every other code.
int ExitStatusOfResult(int code);

// Throws a Failure naming `what` when `code` is not success; its message is the
// library's text for the code.
void CheckResult(int code, const std::string& what);

}  // namespace sorcom_tool
