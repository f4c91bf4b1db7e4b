// The progress bar on stderr: the library's status text beside a bar of its progress
// percentage, redrawn in place. It draws only when enabled (stderr is a terminal and
// neither --json nor --quiet is given); otherwise every call does nothing.
#pragma once

#include <string>

namespace sorcom_tool {

class ProgressBar {
 public:
  explicit ProgressBar(bool enabled) : enabled_(enabled) {}
  bool enabled() const { return enabled_; }
  void Status(const std::string& text);
  // A percentage 0-100; other values (the library's -1 for an empty range) are ignored.
  void Percent(int percent);
  // Ends the line drawn so far, leaving its last state visible.
  void Finish();
  // Clears the line drawn so far, so that a message or a prompt can be written.
  void Clear();

 private:
  void Draw();

  bool enabled_;
  bool drawn_ = false;
  std::string text_;
  int percent_ = -1;
};

}  // namespace sorcom_tool
