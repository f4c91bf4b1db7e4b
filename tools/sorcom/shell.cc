// sorcom shell [FILE]: many commands in one process, so that the scratch bank and the
// synth's state carry from one command to the next. Lines come from FILE, or from stdin:
// with line editing (libedit) when stdin is a terminal. Each line is one command line as
// after "sorcom" (words split as a shell would: quotes, backslashes, # comments); "exit"
// or "quit" ends it, "help" lists the commands and "help COMMAND" shows a command's help.
// At a terminal, Tab completes commands, options, values and file names, and the lines
// typed are kept in the state directory's "history" for the next run. Read from a file or
// a pipe, the shell stops at the first command that fails and exits with its status; at
// a terminal it goes on, and Ctrl-C at the prompt cancels the line being typed.
#include "shell.h"

#include <editline/readline.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

#include "arguments.h"
#include "command.h"
#include "command_tree.h"
#include "completion.h"
#include "failure.h"
#include "history.h"
#include "interrupt.h"

namespace sorcom_tool {

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  char quote = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\\' && quote == '"' && i + 1 < line.size()) {
        word += line[++i];
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
      in_word = true;
    } else if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
      in_word = true;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else if (c == '#' && !in_word) {
      break;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (quote != 0) throw UsageError("unterminated quote");
  if (in_word) words.push_back(word);
  return words;
}

namespace {

// Set when the line being typed was cancelled with Ctrl-C.
bool g_line_cancelled = false;

// The prompt's input: a character from the terminal, or the end of a cancelled line when a
// Ctrl-C arrives first.
int PromptGetc(FILE* in) {
  for (;;) {
    pollfd fds[2] = {{fileno(in), POLLIN, 0}, {Interrupts::PromptFd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return EOF;
    }
    if (fds[1].revents != 0 && Interrupts::TakePromptInterrupt()) {
      g_line_cancelled = true;
      return '\n';
    }
    if (fds[0].revents == 0) continue;
    unsigned char c;
    const ssize_t n = read(fileno(in), &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) continue;
    return EOF;
  }
}

void PrintHelp() {
  Context help_ctx;
  help_ctx.in_shell = true;
  const std::unique_ptr<CLI::App> app = BuildApp(help_ctx);
  std::cout << "Commands (each as after 'sorcom'; 'help COMMAND' for its options):\n";
  for (const CLI::App* sub : VisibleCommands(*app)) {
    if (sub->get_name() == "help") continue;
    std::cout << "  " << sub->get_name();
    for (size_t pad = sub->get_name().size(); pad < 16; ++pad) std::cout << ' ';
    std::cout << sub->get_description() << '\n';
  }
  std::cout << "  help [COMMAND]  this list, or the help of a command\n"
               "  exit, quit      end the shell\n";
  std::cout.flush();
}

// Completion at the prompt: the candidates of the command tree (completion.h) for the
// word under the cursor, file names where they fit.
std::vector<std::string> g_matches;

char* NextMatch(const char*, int state) {
  static size_t next = 0;
  if (state == 0) next = 0;
  if (next >= g_matches.size()) return nullptr;
  return strdup(g_matches[next++].c_str());
}

char** CompleteAtPrompt(const char* text, int start, int) {
  rl_attempted_completion_over = 1;
  g_matches.clear();
  std::vector<std::string> before;
  try {
    before = SplitWords(std::string(rl_line_buffer, static_cast<size_t>(start)));
  } catch (const Failure&) {
    return nullptr;  // inside an open quote
  }
  Context tree_ctx;
  tree_ctx.in_shell = true;
  const Candidates candidates = Complete(*BuildApp(tree_ctx), before, text);
  for (const auto& [word, what] : candidates.words) g_matches.push_back(word);
  if (candidates.files) {
    for (int state = 0;; ++state) {
      char* name = rl_filename_completion_function(text, state);
      if (name == nullptr) break;
      g_matches.emplace_back(name);
      std::free(name);
    }
  }
  if (g_matches.empty()) return nullptr;
  return rl_completion_matches(text, NextMatch);
}

int RunLines(Context& ctx, const std::function<bool(std::string&)>& next, const std::string& source,
             bool stop_on_failure) {
  std::string line;
  int status = kExitOk;
  int number = 0;
  while (next(line)) {
    ++number;
    std::vector<std::string> words;
    const std::string where = source.empty() ? "" : source + ":" + std::to_string(number);
    try {
      words = SplitWords(line);
    } catch (const Failure& f) {
      std::cerr << "sorcom: " << (where.empty() ? "" : where + ": ") << f.what() << '\n';
      status = f.exit_status();
      if (stop_on_failure) return status;
      continue;
    }
    if (words.empty()) continue;
    if (words.size() == 1 && (words[0] == "exit" || words[0] == "quit")) break;
    if (words.size() == 1 && words[0] == "help") {
      PrintHelp();
      continue;
    }
    if (words[0] == "shell") {
      std::cerr << "sorcom: " << (where.empty() ? "" : where + ": ") << "already in the shell\n";
      status = kExitUsage;
      if (stop_on_failure) return status;
      continue;
    }
    Context line_ctx;
    line_ctx.options = ctx.options;
    line_ctx.session = ctx.session;
    line_ctx.in_shell = true;
    status = ExecuteWords(line_ctx, words, where);
    if (status != kExitOk && stop_on_failure) return status;
  }
  return stop_on_failure ? status : kExitOk;
}

}  // namespace

void AddShellCommand(CLI::App& app, Context& ctx) {
  auto file = std::make_shared<std::string>();
  CLI::App* cmd =
      app.add_subcommand("shell", "run commands one per line, from FILE or stdin, in one process");
  AddFile(*cmd, "FILE", *file, "a script of commands (default: stdin)");
  cmd->callback([&ctx, file] {
    ctx.shell = [&ctx, file]() -> int {
      if (!file->empty()) {
        RequireReadableFile(*file);
        std::ifstream in(*file);
        if (!in) throw Failure("cannot read the script " + *file);
        return RunLines(
            ctx, [&in](std::string& l) { return static_cast<bool>(std::getline(in, l)); }, *file,
            true);
      }
      if (!isatty(STDIN_FILENO)) {
        return RunLines(
            ctx, [](std::string& l) { return static_cast<bool>(std::getline(std::cin, l)); },
            "stdin", true);
      }
      Interrupts::SetIgnoreWhenIdle(true);
      // The tool's own SIGINT handling stays in place; the prompt reads through PromptGetc.
      // Both are set before the line editor initialises (using_history does).
      rl_catch_signals = 0;
      rl_getc_function = PromptGetc;
      rl_attempted_completion_function = CompleteAtPrompt;
      using_history();
      const ShellHistory history(StateDirectory(ctx) + "/history");
      for (const std::string& line : history.Lines()) add_history(line.c_str());
      bool told = false;
      const int status = RunLines(
          ctx,
          [&history, &told](std::string& l) {
            for (;;) {
              g_line_cancelled = false;
              Interrupts::TakePromptInterrupt();
              char* raw = readline("sorcom> ");
              if (raw == nullptr) {
                std::cout << '\n';
                return false;
              }
              l = raw;
              std::free(raw);
              if (g_line_cancelled) continue;
              // Kept without the blank a completed word leaves behind it.
              while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) l.pop_back();
              if (l.empty()) return true;
              add_history(l.c_str());
              const std::string lost = history.Add(l);
              if (!lost.empty() && !told) {
                std::cerr << "sorcom: the shell's history is not kept: " << lost << '\n';
                told = true;
              }
              return true;
            }
          },
          "", false);
      Interrupts::SetIgnoreWhenIdle(false);
      return status;
    };
  });
}

}  // namespace sorcom_tool
