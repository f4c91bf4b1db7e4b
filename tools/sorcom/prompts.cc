// Message boxes and the file dialog as terminal prompts or fixed answers.
#include "prompts.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "interrupt.h"
#include "progress.h"
#include "sorcom/sorcom.h"
#include "terminal.h"

namespace sorcom_tool {
namespace {

struct Button {
  const char* label;  // the first letter is the key that picks it
  int answer;
};

std::vector<Button> ButtonsOf(unsigned style) {
  switch (style & 0x0F) {
    case SORCOM_MB_OK:
      return {{"OK", SORCOM_IDOK}};
    case SORCOM_MB_YESNO:
      return {{"Yes", SORCOM_IDYES}, {"No", SORCOM_IDNO}};
    default:
      return {{"OK", SORCOM_IDOK}, {"Cancel", SORCOM_IDCANCEL}};
  }
}

// OK when it is the only button, else the last one (Cancel, No).
int SafeAnswer(const std::vector<Button>& buttons) { return buttons.back().answer; }
int YesAnswer(const std::vector<Button>& buttons) { return buttons.front().answer; }

void Say(const std::string& s) { WriteToStderr(s); }

// One line from stdin, read byte by byte so nothing beyond the line is taken; nothing on
// end of file, on an error or when Ctrl-C interrupted the read.
std::optional<std::string> ReadLine() {
  std::string line;
  for (;;) {
    char c;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) {
      if (Interrupts::Interrupted()) return std::nullopt;
      continue;
    }
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    if (c != '\r') line.push_back(c);
  }
}

const char* LabelOf(const std::vector<Button>& buttons, int answer) {
  for (const Button& b : buttons) {
    if (b.answer == answer) return b.label;
  }
  return "?";
}

// "WAV Files (*.WAV)|*.WAV|All Files (*.*)|*.*|" -> "WAV Files (*.WAV), All Files (*.*)":
// the descriptions of the description|pattern pairs.
std::string FilterText(const std::string& filter) {
  std::string text;
  size_t at = 0;
  bool description = true;
  while (at < filter.size()) {
    size_t bar = filter.find('|', at);
    if (bar == std::string::npos) bar = filter.size();
    if (description && bar > at) text += (text.empty() ? "" : ", ") + filter.substr(at, bar - at);
    description = !description;
    at = bar + 1;
  }
  return text;
}

int BoxProc(uint16_t, const char* text, const char* caption, unsigned style, unsigned, void* user) {
  return static_cast<Prompts*>(user)->MessageBox(text, caption, style);
}

int FileProc(uint16_t, const char* title, const char* filter, const char*, const char* initial_name,
             char* chosen, size_t capacity, void* user) {
  return static_cast<Prompts*>(user)->OpenFile(title, filter, initial_name, chosen, capacity) ? 1
                                                                                              : 0;
}

}  // namespace

PromptMode ChoosePromptMode(bool yes, bool no) {
  if (yes) return PromptMode::kYes;
  if (no) return PromptMode::kNo;
  return isatty(STDIN_FILENO) ? PromptMode::kAsk : PromptMode::kSafe;
}

void Prompts::Install() {
  SorcomSetMessageBoxHandler(&BoxProc, this);
  SorcomSetOpenFileHandler(&FileProc, this);
}

int Prompts::MessageBox(const char* text, const char* caption, unsigned style) {
  const int answer = AskBox(text, caption, style);
  // "The file NAME cannot be found. Please select a substitute ...": Cancel skips it.
  const std::string message = text != nullptr ? text : "";
  const size_t end = message.find(" cannot be found");
  if (message.rfind("The file ", 0) == 0 && end != std::string::npos) {
    missing_ = message.substr(9, end - 9);
    if (answer == SORCOM_IDCANCEL) {
      skipped_.push_back(missing_);
      missing_.clear();
    }
  }
  return answer;
}

bool Prompts::OpenFile(const char* title, const char* filter, const char* initial_name,
                       char* chosen, size_t capacity) {
  const bool chose = AskFile(title, filter, initial_name, chosen, capacity);
  if (!chose && !missing_.empty()) skipped_.push_back(missing_);
  missing_.clear();
  return chose;
}

int Prompts::AskBox(const char* text, const char* caption, unsigned style) {
  progress_.Clear();
  const std::vector<Button> buttons = ButtonsOf(style);
  std::string head = "sorcom: ";
  if (caption != nullptr && *caption != '\0') head += std::string(caption) + ": ";
  head += text != nullptr ? text : "";
  const int safe = SafeAnswer(buttons);
  if (mode_ != PromptMode::kAsk) {
    const int answer = mode_ == PromptMode::kYes ? YesAnswer(buttons) : safe;
    Say(head + (buttons.size() > 1 ? std::string(" [") + LabelOf(buttons, answer) + "]" : "") +
        "\n");
    return answer;
  }
  std::string choices;
  for (const Button& b : buttons) {
    if (!choices.empty()) choices += "/";
    std::string label = b.label;
    if (b.answer == safe && buttons.size() > 1) {
      for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    choices += label;
  }
  for (;;) {
    Say(head + "\n[" + choices + "]? ");
    const std::optional<std::string> line = ReadLine();
    if (!line) {
      Say("\n");
      return safe;
    }
    if (line->empty()) return safe;
    for (const Button& b : buttons) {
      if (std::tolower(static_cast<unsigned char>((*line)[0])) ==
          std::tolower(static_cast<unsigned char>(b.label[0]))) {
        return b.answer;
      }
    }
  }
}

bool Prompts::AskFile(const char* title, const char* filter, const char* initial_name, char* chosen,
                      size_t capacity) {
  progress_.Clear();
  std::string head = "sorcom: ";
  head += title != nullptr && *title != '\0' ? title : "Open file";
  if (filter != nullptr && *filter != '\0') head += " (" + FilterText(filter) + ")";
  if (mode_ != PromptMode::kAsk) {
    Say(head + ": no file chosen\n");
    return false;
  }
  if (initial_name != nullptr && *initial_name != '\0')
    head += std::string(", was ") + initial_name;
  Say(head + "\npath (empty for none): ");
  const std::optional<std::string> line = ReadLine();
  if (!line || line->empty() || chosen == nullptr || line->size() + 1 > capacity) {
    if (line && !line->empty()) Say("sorcom: that path is too long\n");
    return false;
  }
  std::memcpy(chosen, line->c_str(), line->size() + 1);
  return true;
}

}  // namespace sorcom_tool
