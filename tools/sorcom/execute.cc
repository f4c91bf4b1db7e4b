// The one path from a command line to its output and exit status.
#include "execute.h"

#include <iostream>
#include <optional>

#include "failure.h"
#include "interrupt.h"
#include "shell.h"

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

// How far the words name a command: the command's path ("volume", "programs delete") and
// the first word that stands where a command name belongs but names none ("" for none).
struct CommandWalk {
  std::string path;
  std::string unknown;
};

CommandWalk WalkCommandWords(const CLI::App& app, const std::vector<std::string>& words) {
  CommandWalk walk;
  const CLI::App* level = &app;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w.empty() || w[0] == '-') {
      // Skip the value of a global option that takes one.
      if ((w == "-s" || w == "--synth" || w == "--state") && i + 1 < words.size()) ++i;
      continue;
    }
    const CLI::App* next = nullptr;
    for (const CLI::App* sub : level->get_subcommands({})) {
      if (sub->check_name(w)) next = sub;
    }
    if (next == nullptr) {
      if (!level->get_subcommands({}).empty() && level->get_require_subcommand_min())
        walk.unknown = w;
      break;
    }
    walk.path += (walk.path.empty() ? "" : " ") + next->get_name();
    level = next;
  }
  return walk;
}

}  // namespace

int ParseWords(Context& ctx, const std::vector<std::string>& words, const std::string& where) {
  std::unique_ptr<CLI::App> app = BuildApp(ctx);
  std::vector<std::string> args(words.rbegin(), words.rend());
  try {
    app->parse(args);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
      app->exit(e, std::cout, std::cerr);
      std::cout.flush();
      return kExitOk;
    }
    std::string message = e.what();
    while (!message.empty() && message.back() == '\n') message.pop_back();
    const CommandWalk walk = WalkCommandWords(*app, words);
    if (!walk.unknown.empty()) message = "unknown command '" + walk.unknown + "'";
    // The command the words name, for the pointer to its help; "" when they name none.
    const std::string& command = walk.path;
    ReportFailure(ctx, where,
                  message + " (see sorcom " + (command.empty() ? "" : command + " ") + "--help)",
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
  Document doc;
  std::optional<Failure> failure;
  try {
    doc = ctx.run();
  } catch (const Failure& f) {
    failure = f;
  } catch (const std::exception& e) {
    failure = Failure(e.what());
  }
  session.EndCommand();
  if (!failure && Interrupts::Interrupted())
    failure = Failure("interrupted: the operation was halted");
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
  if (ctx.options.json) {
    RenderJson(doc, std::cout);
  } else {
    RenderText(doc, std::cout);
  }
  std::cout.flush();
  return kExitOk;
}

int RunWithoutSession(Context& ctx, const std::string& where) {
  Document doc;
  try {
    doc = ctx.run();
  } catch (const Failure& f) {
    ReportFailure(ctx, where, f.what(), f.code(), f.exit_status());
    return f.exit_status();
  }
  if (ctx.options.json) {
    RenderJson(doc, std::cout);
  } else {
    RenderText(doc, std::cout);
  }
  std::cout.flush();
  return kExitOk;
}

int ExecuteWords(Context& ctx, const std::vector<std::string>& words, const std::string& where) {
  const int parsed = ParseWords(ctx, words, where);
  if (parsed >= 0) return parsed;
  return RunParsed(ctx, where);
}

}  // namespace sorcom_tool
