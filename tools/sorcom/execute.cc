// The one path from a command line to its output and exit status.
#include "execute.h"

#include <iostream>
#include <optional>

#include "command_tree.h"
#include "failure.h"
#include "help.h"
#include "interrupt.h"
#include "shell.h"
#include "sorcom/host.h"
#include "usage_errors.h"

namespace sorcom_tool {

void ReportFailure(const Context& ctx, const std::string& where, const std::string& message,
                   int code, int exit_status, bool told) {
  std::cout.flush();
  // A reason the library has told on stderr already is not said twice.
  if (!told) {
    std::cerr << "sorcom: " << (where.empty() ? "" : where + ": ") << message;
    if (code >= 0) std::cerr << " (result " << code << ")";
    std::cerr << '\n';
  }
  if (ctx.options.json) {
    Json error{{"message", Text(message)}, {"exit_status", exit_status}};
    if (code >= 0) error["code"] = code;
    RenderJson(Record(Json{{"error", error}}), std::cout);
    std::cout.flush();
  }
}

namespace {

constexpr const char* kSilentSynth = "the synth did not answer";

// The failure of a command during which the synth left a request unanswered.
Failure SilentSynth(std::optional<Failure> failure) {
  if (!failure) return Failure(kSilentSynth);
  return Failure(std::string(failure->what()) + " (" + kSilentSynth + ")", kExitFailed,
                 failure->code());
}

// `sorcom help [COMMAND...]` prints what `sorcom [COMMAND...] --help` does: the words
// after "help" (options aside) name the command. Nothing when the words do not start with
// the help command.
std::optional<int> ShowHelp(const Context& ctx, const CLI::App& app,
                            const std::vector<std::string>& words, const std::string& where) {
  // The first word that is no global option (nor an option's value) must be "help".
  size_t first = 0;
  while (first < words.size() && words[first].size() > 1 && words[first][0] == '-') {
    const CLI::Option* opt = FindOption(app, words[first]);
    const bool value_follows = opt != nullptr && opt->get_expected_max() > 0 &&
                               words[first].find('=') == std::string::npos &&
                               (words[first][1] == '-' || words[first].size() == 2);
    first += value_follows ? 2 : 1;
  }
  if (first >= words.size() || words[first] != "help") return std::nullopt;
  std::vector<std::string> commands;
  for (size_t i = first + 1; i < words.size(); ++i) {
    if (!words[i].empty() && words[i][0] != '-') commands.push_back(words[i]);
  }
  const TreeWalk walk = WalkWords(app, commands);
  if (!walk.unknown.empty()) {
    ReportFailure(
        ctx, where,
        UnknownCommandMessage(*walk.command, walk.unknown) + " (see sorcom help" +
            (walk.command->get_parent() == nullptr ? "" : " " + CommandPath(*walk.command)) + ")",
        -1, kExitUsage);
    return kExitUsage;
  }
  std::cout << HelpPage(*walk.command);
  std::cout.flush();
  return kExitOk;
}

// The command's document on stdout, as JSON or as text.
int Print(const Context& ctx, const Document& doc) {
  if (ctx.options.json) {
    RenderJson(doc, std::cout);
  } else {
    RenderText(doc, std::cout);
  }
  std::cout.flush();
  return kExitOk;
}

}  // namespace

int ParseWords(Context& ctx, const std::vector<std::string>& words, const std::string& where) {
  std::unique_ptr<CLI::App> app = BuildApp(ctx);
  if (const std::optional<int> shown = ShowHelp(ctx, *app, words, where)) return *shown;
  std::vector<std::string> args(words.rbegin(), words.rend());
  try {
    app->parse(args);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
      app->exit(e, std::cout, std::cerr);
      std::cout.flush();
      return kExitOk;
    }
    // The command the words name, for the pointer to its help; "" when they name none.
    const std::string command = CommandPath(*WalkWords(*app, words).command);
    ReportFailure(ctx, where,
                  UsageMessage(*app, words, e) + " (see sorcom " +
                      (command.empty() ? "" : command + " ") + "--help)",
                  -1, kExitUsage);
    return kExitUsage;
  }
  return -1;
}

int RunParsed(Context& ctx, const std::string& where) {
  Session& session = *ctx.session;
  if (ctx.shell) {
    try {
      return ctx.shell();
    } catch (const Failure& f) {
      ReportFailure(ctx, where, f.what(), f.code(), f.exit_status());
      return f.exit_status();
    }
  }
  session.BeginCommand(ctx.options);
  // A synth that did not answer leaves zeros where its answers would be: the command
  // fails when any of its exchanges went unanswered.
  const int64_t unanswered = SorcomGetUnansweredExchanges();
  Document doc;
  std::optional<Failure> failure;
  try {
    doc = ctx.run();
  } catch (const Failure& f) {
    failure = f;
  } catch (const std::exception& e) {
    failure = Failure(e.what());
  }
  const bool silent = unanswered >= 0 && SorcomGetUnansweredExchanges() > unanswered;
  session.EndCommand();
  if (!failure && Interrupts::Interrupted()) {
    // The truth of an interrupt: the operation was halted, or it completed all the same.
    if (Interrupts::HaltMade()) {
      failure = Failure("interrupted: the operation was halted");
    } else {
      std::cerr << "sorcom: interrupted, but the operation had completed: nothing was halted\n";
    }
  }
  if (silent && !Interrupts::Interrupted()) failure = SilentSynth(std::move(failure));
  if (!failure && !session.skipped_files().empty()) {
    std::string names;
    for (const std::string& name : session.skipped_files())
      names += (names.empty() ? "" : ", ") + name;
    failure = Failure("sample file(s) not found and left out (no substitute given): " + names);
  }
  if (failure) {
    ReportFailure(ctx, where, failure->what(), failure->code(), failure->exit_status());
    return failure->exit_status();
  }
  return Print(ctx, doc);
}

int RunWithoutSession(Context& ctx, const std::string& where) {
  Document doc;
  try {
    doc = ctx.run();
  } catch (const Failure& f) {
    ReportFailure(ctx, where, f.what(), f.code(), f.exit_status());
    return f.exit_status();
  }
  return Print(ctx, doc);
}

int ExecuteWords(Context& ctx, const std::vector<std::string>& words, const std::string& where) {
  const int parsed = ParseWords(ctx, words, where);
  if (parsed >= 0) return parsed;
  return RunParsed(ctx, where);
}

}  // namespace sorcom_tool
