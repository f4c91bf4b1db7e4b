// Drawing the progress bar: carriage return, clear to the end of the line, the text cut
// to fit the terminal's width, then the bar and the percentage.
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "terminal.h"

namespace sorcom_tool {
namespace {

size_t TerminalWidth() {
  winsize ws{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 20) return ws.ws_col;
  return 80;
}

}  // namespace

std::string WithoutPercent(const std::string& text, int* percent) {
  *percent = -1;
  for (size_t open = text.find(" ("); open != std::string::npos; open = text.find(" (", open + 1)) {
    size_t end = open + 2;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == open + 2 || text.compare(end, 2, "%)") != 0) continue;
    *percent = std::stoi(text.substr(open + 2, end - open - 2));
    return text.substr(0, open) + text.substr(end + 2);
  }
  return text;
}

void ProgressBar::Status(const std::string& text) {
  if (!enabled_) return;
  int percent = -1;
  text_ = WithoutPercent(text, &percent);
  if (!notified_ && percent >= 0 && percent <= 100) percent_ = percent;
  Draw();
}

void ProgressBar::Percent(int percent) {
  if (!enabled_ || percent < 0 || percent > 100) return;
  notified_ = true;
  percent_ = percent;
  Draw();
}

void ProgressBar::Draw() {
  const size_t width = TerminalWidth() - 1;
  std::string tail;
  if (percent_ >= 0) {
    const size_t bar = std::min<size_t>(30, width / 3);
    const size_t full = bar * static_cast<size_t>(percent_) / 100;
    char pct[16];
    std::snprintf(pct, sizeof pct, "%3d%%", percent_);
    tail = " [" + std::string(full, '#') + std::string(bar - full, '.') + "] " + pct;
  }
  std::string text = text_;
  if (text.size() + tail.size() > width) text.resize(width > tail.size() ? width - tail.size() : 0);
  WriteToStderr("\r\033[K" + text + tail);
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (drawn_) WriteToStderr("\n");
  drawn_ = false;
  notified_ = false;
  text_.clear();
  percent_ = -1;
}

void ProgressBar::Clear() {
  if (drawn_) WriteToStderr("\r\033[K");
  drawn_ = false;
}

}  // namespace sorcom_tool
