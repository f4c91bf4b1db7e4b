// troff output: NAME, SYNOPSIS, DESCRIPTION, OPTIONS, COMMANDS (every subcommand with its
// arguments and options, depth first), EXIT STATUS, FILES, ENVIRONMENT.
#include "man_page.h"

#include <string>

namespace sorcom_tool {
namespace {

std::string Escape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else if ((c == '.' || c == '\'') && (i == 0 || s[i - 1] == '\n')) {
      out += "\\&";
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

void WriteOptions(const CLI::App& app, std::ostream& out) {
  for (const CLI::Option* opt : app.get_options()) {
    if (opt->get_group().empty()) continue;
    std::string names = opt->get_name(false, true);
    if (names == "--help" || names == "-h,--help") names = "-h, --help";
    out << ".TP\n.B " << Escape(names);
    if (opt->get_type_size() != 0 && !opt->get_positional()) out << " " << Escape(opt->get_type_name());
    out << "\n" << Escape(opt->get_description()) << "\n";
  }
}

void WriteCommands(const CLI::App& app, const std::string& prefix, std::ostream& out) {
  for (const CLI::App* sub : app.get_subcommands({})) {
    const std::string path = prefix.empty() ? sub->get_name() : prefix + " " + sub->get_name();
    std::string args;
    for (const CLI::Option* opt : sub->get_options()) {
      if (opt->get_positional()) args += " " + opt->get_name();
    }
    out << ".TP\n.B sorcom " << Escape(path) << "\n";
    if (!args.empty()) out << ".I " << Escape(args.substr(1)) << "\n";
    out << ".br\n" << Escape(sub->get_description()) << "\n";
    bool any = false;
    for (const CLI::Option* opt : sub->get_options()) {
      if (opt->get_positional() || opt->get_name() == "--help" || opt->get_group().empty()) continue;
      if (!any) out << ".RS\n";
      any = true;
      out << ".TP\n.B " << Escape(opt->get_name(false, true)) << "\n" << Escape(opt->get_description()) << "\n";
    }
    if (any) out << ".RE\n";
    WriteCommands(*sub, path, out);
  }
}

}  // namespace

void WriteManPage(const CLI::App& app, std::ostream& out) {
  out << ".TH SORCOM 1 \"\" \"sorcom\" \"User Commands\"\n"
      << ".SH NAME\nsorcom \\- drive the wavetable synths of the sound card\n"
      << ".SH SYNOPSIS\n.B sorcom\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGS\\fR]\n"
      << ".SH DESCRIPTION\n" << Escape(app.get_description()) << "\n"
      << ".SH OPTIONS\n";
  WriteOptions(app, out);
  out << ".SH COMMANDS\n";
  WriteCommands(app, "", out);
  out << ".SH EXIT STATUS\n0 success; 1 a failed operation (the library's result code is shown "
         "with its text); 2 a usage error.\n"
      << ".SH FILES\n.TP\n.I $XDG_STATE_HOME/sorcom/synth\\-0.state\n"
         "The memory of the embedded emulated synth (else under ~/.local/state/sorcom).\n"
         ".TP\n.I sorcom.ini\nThe library's settings, in $SORCOM_WINDIR, else "
         "$XDG_CONFIG_HOME/sorcom, else ~/.config/sorcom.\n"
      << ".SH ENVIRONMENT\n.TP\n.B SORCOM_WINDIR\nThe directory of sorcom.ini.\n"
         ".TP\n.B SORCOM_MODULE_DIR\nThe library's own directory (the default bank ROM.SBF).\n"
         ".TP\n.B XDG_STATE_HOME\nThe base of the state file's directory.\n";
}

}  // namespace sorcom_tool
