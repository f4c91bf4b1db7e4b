// The library's message boxes and its open-file dialog at a terminal, and the tool's own
// questions. The library's message is shown as it is, on stderr; what it asks is then put
// in the tool's own words for a terminal: a choice as a y/N question (Enter takes the safe
// answer, no), a file as a path. A message with only an OK button is just shown. When
// stdin is not a terminal, or --yes or --no is given, nothing is asked: --yes answers yes,
// --no and a missing terminal answer no (no file), and the answer taken is shown beside
// the message. Nothing ever waits for input that is not a terminal.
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
  bool AskFile(const char* title, const char* initial_name, char* chosen, size_t capacity);

  std::vector<std::string> skipped_;
  std::string missing_;  // the file of the last "cannot be found" message
  PromptMode mode_;
  ProgressBar& progress_;
};

// The mode for the given flags and whether stdin is a terminal.
PromptMode ChoosePromptMode(bool yes, bool no);

// A question of the tool's own: asked as "QUESTION [y/N] " in kAsk mode (Enter and end of
// input answer no); yes in kYes mode; no otherwise.
bool Confirm(PromptMode mode, const std::string& question);

}  // namespace sorcom_tool
