// The library's message boxes and its open-file dialog at a terminal. When stdin is a
// terminal and neither --yes nor --no is given, the text is shown on stderr and the
// buttons are offered as choices (Enter takes the safe one); a file is asked for as a
// path. Otherwise the answer is taken at once: --yes gives OK/Yes, --no gives
// Cancel/No, and by default the safe answer (OK where it is the only button, else
// Cancel or No; no file). Nothing ever waits for input that is not a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sorcom_tool {

class ProgressBar;

enum class PromptMode { kAsk, kYes, kNo, kSafe };

class Prompts {
 public:
  Prompts(PromptMode mode, ProgressBar& progress) : mode_(mode), progress_(progress) {}
  // Installs the handlers with the library.
  void Install();
  void set_mode(PromptMode mode) { mode_ = mode; }

  int MessageBox(const char* text, const char* caption, unsigned style);
  bool OpenFile(const char* title, const char* filter, const char* initial_name, char* chosen,
                size_t capacity);

  // The sample files the library asked a substitute for and got none, since the last
  // ClearSkipped: the operation went on without them.
  const std::vector<std::string>& skipped() const { return skipped_; }
  void ClearSkipped() {
    skipped_.clear();
    missing_.clear();
  }

 private:
  int AskBox(const char* text, const char* caption, unsigned style);
  bool AskFile(const char* title, const char* filter, const char* initial_name, char* chosen,
               size_t capacity);

  std::vector<std::string> skipped_;
  std::string missing_;  // the file of the last "cannot be found" message
  PromptMode mode_;
  ProgressBar& progress_;
};

// The mode for the given flags and whether stdin is a terminal.
PromptMode ChoosePromptMode(bool yes, bool no);

}  // namespace sorcom_tool
