// Running a program as a child process for a test: with pipes for stdin, stdout and
// stderr, or with a pseudo-terminal as its controlling terminal and all three streams.
// A child that runs longer than the guard is killed (its output then ends where it was);
// the guard only keeps a broken test from hanging and is never a measure of speed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace sorcom::testing {

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;  // stdout (on a terminal: everything the terminal showed)
  std::string err;  // stderr (empty on a terminal)
};

struct ProcessPlan {
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;  // set on top of the test's environment
  std::string input;                       // written to stdin, then stdin is closed
  int guard_seconds = 120;
  // On a terminal: whether it echoes what is typed (off, so the transcript shows output
  // only; a line editor that edits only on an echoing terminal needs it on).
  bool terminal_echo = false;
};

ProcessResult RunProcess(const ProcessPlan& plan);

// On a pseudo-terminal: `replies` are pairs of (text to wait for in the output, text to
// type once it appeared); after the last reply the terminal is left alone until the
// child exits. A Ctrl-C is typed as "\x03".
ProcessResult RunOnTerminal(const ProcessPlan& plan,
                            const std::vector<std::pair<std::string, std::string>>& replies);

}  // namespace sorcom::testing
