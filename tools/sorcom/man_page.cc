// troff output: NAME, SYNOPSIS, DESCRIPTION (with what lasts from one command to the
// next), OPTIONS (the global ones, with their values), COMMANDS (every subcommand with its
// arguments and options, depth first), EXAMPLES, EXIT STATUS, FILES, ENVIRONMENT (every
// variable that the tool, the library and the service read), COMPLETION, SEE ALSO.
#include "man_page.h"

#include <cstdlib>
#include <ctime>
#include <string>

#include "arguments.h"
#include "command.h"
#include "command_tree.h"
#include "program_doc.h"
#include "roff.h"

#ifndef SORCOM_TOOL_VERSION
#define SORCOM_TOOL_VERSION "0"
#endif

namespace sorcom_tool {
namespace {

using sorcom_manual::Escape;

std::string Names(const CLI::Option& opt) {
  const std::string label = OptionLabel(opt);
  const std::string value = Placeholder(opt);
  return value.empty() ? label : label.substr(0, label.size() - value.size() - 1);
}

void WriteOptions(const std::vector<const CLI::Option*>& options, std::ostream& out) {
  for (const CLI::Option* opt : options)
    sorcom_manual::WriteEntry(Names(*opt), Placeholder(*opt), opt->get_description(), out);
}

void WriteCommands(const CLI::App& app, std::ostream& out) {
  for (const CLI::App* sub : VisibleCommands(app)) {
    std::string args;
    for (const CLI::Option* opt : Positionals(*sub)) args += " " + PositionalLabel(*opt);
    out << ".TP\n\\fBsorcom " << Escape(CommandPath(*sub)) << "\\fR";
    if (!args.empty()) out << " \\fI" << Escape(args.substr(1)) << "\\fR";
    out << "\n" << Escape(sub->get_description()) << "\n";
    std::vector<const CLI::Option*> options;
    for (const CLI::Option* opt : VisibleOptions(*sub)) {
      if (opt->get_name() != "--help") options.push_back(opt);
    }
    if (!options.empty()) {
      out << ".RS\n";
      WriteOptions(options, out);
      out << ".RE\n";
    }
    WriteCommands(*sub, out);
  }
}

}  // namespace

void WriteManPage(const CLI::App& app, const std::string& date, const std::string& version,
                  std::ostream& out) {
  sorcom_manual::WriteTitle("sorcom", date, version, out);
  out << ".SH NAME\nsorcom \\- drive the wavetable synths of the sound card\n"
      << ".SH SYNOPSIS\n.B sorcom\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGS\\fR]\n"
      << ".br\n.B sorcom help\n[\\fICOMMAND\\fR...]\n"
      << ".SH DESCRIPTION\n"
      << Escape(app.get_description()) << "\n"
      << ".PP\nThe options below are global: they may be given before or after the command.\n"
      << ".SH OPTIONS\n";
  WriteOptions(VisibleOptions(app), out);
  out << ".SH COMMANDS\n";
  WriteCommands(app, out);
  out << ".SH EXAMPLES\n"
         ".nf\n"
         "sorcom sample load piano.wav \\-p 20 \\-k 60 \\-\\-loop\n"
         "sorcom programs show 20\n"
         "sorcom bank save \\-o mybank.sbf\n"
         "sorcom bank open mybank.sbf \\-\\-scratch\n"
         "sorcom programs delete 5 \\-\\-scratch\n"
         "sorcom bank save \\-o edited.sbf \\-\\-scratch\n"
         "sorcom sample load drum.flac \\-\\-drum 36\n"
         "sorcom \\-\\-json headers show 330\n"
         "sorcom shell script.txt\n"
         ".fi\n"
      << ".SH WHAT LASTS BETWEEN COMMANDS\n"
         "Each command is its own process, yet what one command changes the next one sees: the "
         "library state lives in the service sorcomd, which stays for half an hour after the "
         "last program left, and keeps that state in the state directory after every change: "
         "the embedded emulated synth's memory in synth\\-0.state, each synth bank in "
         "synth\\-N.sbf, the scratch bank in scratch.sbf, and whether each has unsaved changes "
         "in banks.ini. A new service (after \\fBservice stop\\fR, a crash or a reboot) brings "
         "all of it back, so the synth bank keeps its file links, aliases and description, and "
         "\\fBbank status\\fR its unsaved-changes state. The tool writes none of these "
         "files, and never the settings in sorcom.ini for them. \\fB\\-\\-fresh\\fR "
         "starts over with an empty synth and empty banks.\n"
         ".PP\n"
         "The state file, the MIDI backend, \\fB\\-\\-pace\\fR and the settings directory "
         "make up the service's identity: another \\fB\\-\\-state\\fR gets a service of its "
         "own; options that would share one state's service (\\fB\\-\\-pace\\fR beside a "
         "service without it, say), or two states on the machine's MIDI devices, are refused "
         "with the running service's options; \\fBsorcom service stop\\fR ends it. "
         "\\fBsorcom service status\\fR shows it.\n"
         ".PP\n"
         "Audio files that the library cannot read directly (24\\- and 32\\-bit or float WAV, "
         "WAVE_FORMAT_EXTENSIBLE, AIFF, FLAC, Ogg) are converted into a 16\\-bit WAV file (8\\-bit "
         "sources stay 8\\-bit) in the state directory's audio/, named after its contents; "
         "the sample records of the banks name that file.\n"
         ".PP\n"
         "Ctrl\\-C halts a long operation; a sample download cannot be cut, so the halt takes "
         "effect when it ends (the tool says how long that is). A second Ctrl\\-C ends the tool at "
         "once.\n"
      << ".SH EXIT STATUS\n0 success; 1 a failed operation (the library's result code is shown "
         "with its text); 2 a usage error.\n"
      << ".SH FILES\n"
         ".TP\n.I sorcom.ini\nThe library's settings (shared with the other program that drives "
         "the synths), in $SORCOM_WINDIR, else $XDG_CONFIG_HOME/sorcom, else ~/.config/sorcom.\n"
         ".TP\n.I sorcom\\-midi.ini\nThe port-name mapping of the real MIDI backends, in the "
         "library's directory, or $SORCOM_MIDI_MAP.\n"
         ".TP\n.I ROM.SBF\nThe default bank, in the library's directory (PREFIX/share/sorcom when "
         "installed, or $SORCOM_MODULE_DIR).\n"
         ".TP\n.I $XDG_STATE_HOME/sorcom/\nThe state directory (else ~/.local/state/sorcom; the "
         "directory of the file given with \\fB\\-\\-state\\fR), mode 0700: synth\\-0.state, "
         "the memory of the embedded emulated synth; synth\\-N.sbf and scratch.sbf, the banks "
         "kept between commands; banks.ini, their unsaved-changes state; audio/, converted "
         "audio files; history, the lines typed at the shell's prompt.\n"
         ".TP\n.I $XDG_RUNTIME_DIR/sorcom/sorcomd.socket\nThe service's socket "
         "(sorcomd\\-HASH.socket "
         "beside it for another state file), and its pid in sorcomd.socket.lock.\n"
         ".TP\n.I PREFIX/lib/systemd/user/sorcomd.socket, sorcomd.service\nThe systemd user units "
         "that start the service on its socket (\\fBsystemctl \\-\\-user enable \\-\\-now "
         "sorcomd.socket\\fR); without them a program starts it.\n"
      << ".SH ENVIRONMENT\n"
         ".TP\n.B SORCOM_WINDIR\nThe directory of sorcom.ini.\n"
         ".TP\n.B XDG_CONFIG_HOME\nWithout SORCOM_WINDIR, sorcom.ini is in its sorcom/ directory.\n"
         ".TP\n.B HOME\nThe base of ~/.config and ~/.local/state.\n"
         ".TP\n.B SORCOM_MODULE_DIR\nThe library's own directory (the default bank ROM.SBF, "
         "sorcom\\-midi.ini).\n"
         ".TP\n.B SORCOM_SERVICE\n\\fBauto\\fR (the default): the per-user service sorcomd, "
         "started "
         "when none answers; \\fBoff\\fR: the library state in the tool's own process; else the "
         "path of the service's socket.\n"
         ".TP\n.B XDG_RUNTIME_DIR\nThe directory of the service's socket (sorcom/sorcomd.socket).\n"
         ".TP\n.B SORCOMD_LINGER_MS\nHow long a service that the tool starts stays after its last "
         "program left, in milliseconds (default 1800000, half an hour).\n"
         ".TP\n.B SORCOM_STATE\nThe state file (set by the tool from \\fB\\-\\-state\\fR).\n"
         ".TP\n.B SORCOM_PACE\n1: the emulated synth's ports at MIDI wire speed (set by the tool "
         "for \\fB\\-\\-pace\\fR).\n"
         ".TP\n.B SORCOM_MIDI\nThe MIDI backend: virtual (the default, emulated synths), alsa or "
         "jack.\n"
         ".TP\n.B SORCOM_MIDI_MAP\nThe port-name mapping file of the real MIDI backends.\n"
         ".TP\n.B XDG_STATE_HOME\nThe base of the state directory.\n"
         ".SH COMPLETION\n"
         "bash and zsh complete the commands, options, synth numbers, channels and file names of "
         "sorcom from its own command tree (the completion files are installed with the tool); "
         "the shell completes with Tab and keeps its lines in the history file of the state "
         "directory.\n";
  sorcom_manual::WriteSeeAlso({"sorcomd(1)", "sorcom-synth(1)", "amidi(1)", "jackd(1)"}, out);
  out << "The documentation in PREFIX/share/doc/sorcom: README.md, application-guide.md, "
         "panel.md.\n";
}

std::string Today() {
  std::time_t now = std::time(nullptr);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) now = std::strtoll(epoch, nullptr, 10);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
  return text;
}

bool WriteProgramManPage(const std::string& program, const std::string& date, std::ostream& out) {
  if (program == "sorcom") {
    Context ctx;
    WriteManPage(*BuildApp(ctx), date, SORCOM_TOOL_VERSION, out);
  } else if (program == "sorcomd") {
    sorcom_manual::WriteManPage(sorcom_manual::SorcomdDoc(), date, SORCOM_TOOL_VERSION, out);
  } else if (program == "sorcom-synth") {
    sorcom_manual::WriteManPage(sorcom_manual::SorcomSynthDoc(), date, SORCOM_TOOL_VERSION, out);
  } else {
    return false;
  }
  return true;
}

}  // namespace sorcom_tool
