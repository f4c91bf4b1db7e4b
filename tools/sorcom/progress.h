// The progress bar on stderr: the library's status text beside a bar of its progress
// percentage, redrawn in place, with one percentage on the line: the library's texts carry
// a percentage of their own ("Sending sample a.wav (20%) ..."), which is taken out of the
// text and shown in the bar only until the first progress notification arrives. It draws
// only when enabled (stderr is a terminal and neither --json nor --quiet is given);
// otherwise every call does nothing.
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
  bool notified_ = false;  // a progress notification arrived since the line began
  std::string text_;
  int percent_ = -1;
};

// `text` without its " (NN%)" part, and NN in *percent (-1 when it has none).
std::string WithoutPercent(const std::string& text, int* percent);

}  // namespace sorcom_tool
