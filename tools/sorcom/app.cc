// The top of the command tree: the global options and the families, and the help's
// layout: option values shown as N, FILE or VALUE rather than the parser's types.
#include "command.h"
#include "panel_command.h"

#ifndef SORCOM_TOOL_VERSION
#define SORCOM_TOOL_VERSION "0"
#endif

namespace sorcom_tool {
namespace {

class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* opt) const override {
    std::string out;
    const std::string type = opt->get_type_name();
    if (!type.empty()) {
      const std::string name = opt->get_name(false, true);
      if (type.rfind("INT", 0) == 0) {
        out += " N";
      } else if (name.find("output") != std::string::npos ||
                 name.find("state") != std::string::npos) {
        out += " FILE";
      } else {
        out += " VALUE";
      }
    }
    if (opt->get_required() && !opt->get_positional()) out += " (required)";
    for (const CLI::Option* excluded : opt->get_excludes())
      out += " (not with " + excluded->get_name() + ")";
    return out;
  }
  std::string make_positionals(const CLI::App* app) const override {
    std::vector<const CLI::Option*> opts = app->get_options(
        [](const CLI::Option* opt) { return !opt->get_group().empty() && opt->get_positional(); });
    if (opts.empty()) return {};
    std::string out = "\nArguments:\n";
    for (const CLI::Option* opt : opts) {
      std::string name = opt->get_name();
      out += "  " + name;
      for (size_t pad = name.size(); pad < 28; ++pad) out += ' ';
      out += opt->get_description() + "\n";
    }
    return out;
  }
};

}  // namespace

CLI::App* AddCommand(CLI::App& parent, const std::string& name, const std::string& description,
                     Context& ctx, std::function<Document()> body) {
  CLI::App* sub = parent.add_subcommand(name, description);
  sub->callback([&ctx, body = std::move(body)] { ctx.run = body; });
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
  app->formatter(std::make_shared<HelpFormatter>());
  app->fallthrough();
  app->require_subcommand(1);
  Options& o = ctx.options;
  app->add_option("-s,--synth", o.synth, "the synth to work on, 0-3 (default 0)")
      ->check(CLI::Range(0, 3));
  app->add_flag("--json", o.json, "print one JSON document instead of text");
  app->add_flag("-q,--quiet", o.quiet, "no progress bar");
  auto* yes = app->add_flag("-y,--yes", o.yes, "answer OK/Yes to every prompt without asking");
  auto* no = app->add_flag("--no", o.no, "answer Cancel/No to every prompt without asking");
  yes->excludes(no);
  app->add_flag("--scratch", o.scratch, "work on the scratch bank instead of the synth bank");
  if (!ctx.in_shell) {
    app->add_option("--state", o.state, "the state file of the embedded emulated synth");
    app->add_flag("--fresh", o.fresh, "start the embedded emulated synth empty");
    app->add_flag("--pace", o.pace,
                  "run the embedded synth's ports at MIDI wire speed (31,250 baud)");
    app->set_version_flag("--version", "sorcom " SORCOM_TOOL_VERSION);
  }
  app->footer(
      "What one command changes in a bank, the next one sees: the banks are kept in the state\n"
      "directory ($XDG_STATE_HOME/sorcom, else ~/.local/state/sorcom). 'man sorcom' has more.\n"
      "Exit status: 0 success, 1 a failed operation, 2 a usage error.\n"
      "Run 'sorcom COMMAND --help' for the options of a command.");
  AddSynthCommands(*app, ctx);
  AddControlCommands(*app, ctx);
  AddSampleCommands(*app, ctx);
  AddItemCommands(*app, ctx);
  AddBankCommands(*app, ctx);
  if (!ctx.in_shell) AddShellCommand(*app, ctx);
  if (!ctx.in_shell) AddPanelCommand(*app, ctx);
  if (!ctx.in_shell) AddServiceCommands(*app, ctx);
  return app;
}

}  // namespace sorcom_tool
