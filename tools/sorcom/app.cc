// The top of the command tree: the global options, the families of commands in the order
// the help lists them, `help`, and the footer of the top help page.
#include "arguments.h"
#include "command.h"
#include "help.h"
#include "panel_command.h"

#ifndef SORCOM_TOOL_VERSION
// Used when the build defines no version. It has to be a string literal, because BuildApp joins it
// to "sorcom " at compile time.
#define SORCOM_TOOL_VERSION "0"
#endif

namespace sorcom_tool {
namespace {

constexpr const char kFooter[] =
    "What one command changes in a bank, the next one sees: the banks are kept in the state\n"
    "directory ($XDG_STATE_HOME/sorcom, else ~/.local/state/sorcom). 'man sorcom' has more.\n"
    "Exit status: 0 success, 1 a failed operation, 2 a usage error.\n"
    "Run 'sorcom help COMMAND' (or 'sorcom COMMAND --help') for the options of a command.";

void AddGlobalOptions(CLI::App& app, Context& ctx) {
  Options& o = ctx.options;
  AddNumber(app, "-s,--synth", o.synth, 0, 3, "the synth to work on, 0-3 (default 0)");
  app.add_flag("--json", o.json, "print one JSON document instead of text");
  app.add_flag("-q,--quiet", o.quiet, "no progress bar");
  auto* yes = app.add_flag("-y,--yes", o.yes, "answer yes to every question without asking");
  auto* no = app.add_flag("--no", o.no, "answer no to every question without asking");
  yes->excludes(no);
  app.add_flag("--scratch", o.scratch, "work on the scratch bank instead of the synth bank");
  if (ctx.in_shell) return;
  AddFile(app, "--state", o.state, "the state file of the embedded emulated synth");
  app.add_flag("--fresh", o.fresh, "start the embedded emulated synth empty");
  app.add_flag("--pace", o.pace, "run the embedded synth's ports at MIDI wire speed (31,250 baud)");
  app.set_version_flag("--version", "sorcom " SORCOM_TOOL_VERSION, "show the version");
}

// `help [COMMAND...]`: shown here for the help and the completion; the words are taken
// before parsing (execute.cc), so that any command path can follow.
void AddHelpCommand(CLI::App& app, Context&) {
  CLI::App* help = app.add_subcommand("help", "the help of the tool, or of a command");
  auto words = std::make_shared<std::vector<std::string>>();
  help->add_option("COMMAND", *words, "the command, as its words (\"programs delete\")")
      ->type_name("COMMAND");
}

}  // namespace

CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& description,
                     Context& ctx, std::function<Document()> body) {
  CLI::App* sub = parent.add_subcommand(name, description);
  // A command's callback runs after those of its subcommands: the body is the command's
  // only when none of them was chosen.
  sub->callback([&ctx, sub, body = std::move(body)] {
    if (sub->get_subcommands().empty()) ctx.run = body;
  });
  return sub;
}

CLI::App* AddGroup(CLI::App& parent, const std::string& name, const std::string& description) {
  CLI::App* sub = parent.add_subcommand(name, description);
  sub->require_subcommand(1);
  return sub;
}

std::unique_ptr<CLI::App> BuildApp(Context& ctx) {
  auto app = std::make_unique<CLI::App>(
      "sorcom drives the wavetable synths of the sound card: their banks, samples and "
      "controls.",
      "sorcom");
  // Set before any subcommand is added: each takes them over.
  app->formatter(MakeHelpFormatter());
  app->set_help_flag("-h,--help", "show this help");
  app->fallthrough();
  app->require_subcommand(1);
  AddGlobalOptions(*app, ctx);
  using Family = void (*)(CLI::App&, Context&);
  std::vector<Family> families = {AddSynthCommands, AddControlCommands, AddSampleCommands,
                                  AddItemCommands,  AddBankCommands,    AddHelpCommand};
  if (!ctx.in_shell) {
    families.push_back(AddShellCommand);
    families.push_back(AddPanelCommand);
    families.push_back(AddServiceCommands);
  }
  for (const Family add : families) add(*app, ctx);
  app->footer(kFooter);
  return app;
}

}  // namespace sorcom_tool
