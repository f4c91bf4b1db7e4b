// Message boxes and the file dialog as terminal questions or fixed answers.
#include "prompts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "interrupt.h"
#include "progress.h"
#include "sorcom/sorcom.h"
#include "terminal.h"

namespace sorcom_tool {
namespace {

// The two answers of a choice, as the library numbers them.
struct Choice {
  int yes;
  int no;
};

// OK-only messages have no choice.
std::optional<Choice> ChoiceOf(unsigned style) {
  switch (style & 0x0F) {
    case SORCOM_MB_OK:
      return std::nullopt;
    case SORCOM_MB_YESNO:
      return Choice{SORCOM_IDYES, SORCOM_IDNO};
    default:
      return Choice{SORCOM_IDOK, SORCOM_IDCANCEL};
  }
}

void Say(const std::string& s) { WriteToStderr(s); }

// One line from stdin, read byte by byte so nothing beyond the line is taken; nothing on
// end of file, on an error or when Ctrl-C interrupted the read.
std::optional<std::string> ReadLine() {
  std::string line;
  for (;;) {
    char c;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    // A handled signal can end the read early. Without the retry it would pass for end of file and
    // pick the safe answer.
    if (n < 0 && errno == EINTR) {
      if (Interrupts::Interrupted()) return std::nullopt;
      continue;
    }
    // End of file before a newline gives nothing, even when some characters were already read.
    if (n <= 0) return std::nullopt;
    if (c == '\n') return line;
    if (c != '\r') line.push_back(c);
  }
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Asks `question` until the answer is yes or no; Enter, end of input and Ctrl-C say no.
bool AskYesNo(const std::string& question) {
  for (;;) {
    Say(question + " [y/N] ");
    const std::optional<std::string> line = ReadLine();
    if (!line) {
      Say("\n");
      return false;
    }
    const std::string answer = Lower(Trimmed(*line));
    if (answer.empty() || answer == "n" || answer == "no") return false;
    if (answer == "y" || answer == "yes") return true;
    Say("sorcom: please answer y or n\n");
  }
}

// "sorcom: TEXT", with the caption in front unless it only names the library.
std::string MessageLine(const char* text, const char* caption) {
  std::string line = "sorcom: ";
  const std::string c = caption != nullptr ? caption : "";
  if (!c.empty() && Lower(c) != "sorcom") line += c + ": ";
  return line + (text != nullptr ? text : "");
}

// What the message asks, in the tool's words: a substitute for a missing file, or whether
// to go on.
std::string QuestionFor(const std::string& text, const Choice& choice) {
  if (text.find(" cannot be found") != std::string::npos &&
      text.find("substitute") != std::string::npos)
    return "sorcom: give another file in its place?";
  return choice.yes == SORCOM_IDYES ? "sorcom: yes?" : "sorcom: go on?";
}

std::string WhyAnswered(PromptMode mode) {
  switch (mode) {
    case PromptMode::kYes:
      return "(answered yes: --yes)";
    case PromptMode::kNo:
      return "(answered no: --no)";
    default:
      return "(answered no: not asked without a terminal; --yes answers yes)";
  }
}

// "~/x" is the home directory's x, as a shell would take it.
std::string ExpandHome(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || path.rfind("~/", 0) != 0) return path;
  return std::string(home) + path.substr(1);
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

// --yes wins when both flags are set, and stdin is looked at only when neither is.
PromptMode ChoosePromptMode(bool yes, bool no) {
  if (yes) return PromptMode::kYes;
  if (no) return PromptMode::kNo;
  return isatty(STDIN_FILENO) ? PromptMode::kAsk : PromptMode::kSafe;
}

bool Confirm(PromptMode mode, const std::string& question) {
  if (mode != PromptMode::kAsk) return mode == PromptMode::kYes;
  return AskYesNo("sorcom: " + question);
}

// The callbacks get `this` back as their user pointer, so this object must stay at its address
// while they are registered. Session's destructor removes them.
void Prompts::Install() {
  SorcomSetMessageBoxHandler(&BoxProc, this);
  SorcomSetOpenFileHandler(&FileProc, this);
}

int Prompts::MessageBox(const char* text, const char* caption, unsigned style) {
  const int answer = AskBox(text, caption, style);
  // "The file NAME cannot be found. Please select a substitute ...": no skips it.
  const std::string message = text != nullptr ? text : "";
  const size_t end = message.find(" cannot be found");
  if (message.rfind("The file ", 0) == 0 && end != std::string::npos) {
    missing_ = message.substr(9, end - 9);
    if (answer == SORCOM_IDCANCEL || answer == SORCOM_IDNO) {
      skipped_.push_back(missing_);
      missing_.clear();
    }
  }
  return answer;
}

bool Prompts::OpenFile(const char* title, const char*, const char* initial_name, char* chosen,
                       size_t capacity) {
  const bool chose = AskFile(title, initial_name, chosen, capacity);
  if (!chose && !missing_.empty()) skipped_.push_back(missing_);
  missing_.clear();
  return chose;
}

int Prompts::AskBox(const char* text, const char* caption, unsigned style) {
  progress_.Clear();
  const std::string line = MessageLine(text, caption);
  const std::optional<Choice> choice = ChoiceOf(style);
  if (!choice) {
    Say(line + "\n");
    return SORCOM_IDOK;
  }
  if (mode_ != PromptMode::kAsk) {
    Say(line + " " + WhyAnswered(mode_) + "\n");
    return mode_ == PromptMode::kYes ? choice->yes : choice->no;
  }
  Say(line + "\n");
  return AskYesNo(QuestionFor(text != nullptr ? text : "", *choice)) ? choice->yes : choice->no;
}

bool Prompts::AskFile(const char* title, const char* initial_name, char* chosen, size_t capacity) {
  progress_.Clear();
  const std::string what = title != nullptr && *title != '\0' ? title : "Open file";
  if (mode_ != PromptMode::kAsk) {
    Say("sorcom: " + what + ": no file given (" +
        (mode_ == PromptMode::kSafe ? "not asked without a terminal"
                                    : "not asked with --yes or --no") +
        ")\n");
    return false;
  }
  const std::string instead = initial_name != nullptr && *initial_name != '\0'
                                  ? std::string(" in place of ") + initial_name
                                  : "";
  Say("sorcom: " + what + "\n");
  for (;;) {
    Say("path of the file" + instead + " (Enter for none): ");
    const std::optional<std::string> line = ReadLine();
    if (!line || Trimmed(*line).empty()) {
      if (!line) Say("\n");
      return false;
    }
    const std::string path = ExpandHome(Trimmed(*line));
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      Say("sorcom: " + path + ": " + std::strerror(errno) + "\n");
      continue;
    }
    if (!S_ISREG(st.st_mode)) {
      Say("sorcom: " + path + ": not a regular file\n");
      continue;
    }
    if (chosen == nullptr || path.size() + 1 > capacity) {
      Say("sorcom: that path is too long\n");
      continue;
    }
    std::memcpy(chosen, path.c_str(), path.size() + 1);
    return true;
  }
}

}  // namespace sorcom_tool
