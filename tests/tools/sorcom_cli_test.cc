// The sorcom tool run as a process against the embedded emulated synth, each run with a
// settings directory, library directory and state directory of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using sorcom::testing::ProcessResult;
using sorcom::testing::ProcessSpec;
using sorcom::testing::RunOnTerminal;
using sorcom::testing::RunProcess;
using sorcom::testing::TempDir;

class SorcomTool : public ::testing::Test {
 protected:
  ProcessSpec Spec(std::vector<std::string> args, std::string input = "") const {
    ProcessSpec spec;
    spec.argv = {SORCOM_TOOL_PATH};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = {{"SORCOM_WINDIR", dir_.path()},
                {"SORCOM_MODULE_DIR", dir_.path()},
                {"XDG_STATE_HOME", dir_.File("state")},
                {"HOME", dir_.path()},
                {"TERM", "xterm"},
                {"COLUMNS", "100"}};
    spec.input = std::move(input);
    return spec;
  }
  ProcessResult Run(std::vector<std::string> args, std::string input = "") const {
    return RunProcess(Spec(std::move(args), std::move(input)));
  }
  // A terminal shows "\r\n" for every newline.
  static std::string Lines(std::string s) {
    std::string out;
    for (char c : s) {
      if (c != '\r') out += c;
    }
    return out;
  }

  TempDir dir_;
};

struct Case {
  std::vector<std::string> args;
  int status;
  std::string out;  // the whole of stdout
  std::string err;  // a part of stderr ("" = stderr must be empty)
};

TEST_F(SorcomTool, CommandsPrintTheirTablesRecordsAndJsonAndExitWithTheirStatus) {
  const std::vector<Case> cases = {
      {{"synths"}, 0,
       "synth  name        device                    bank\n"
       "    0  Sorvello 1  DMQ Pro Main Synth Out 1\n",
       ""},
      {{"--json", "synths"}, 0,
       "[{\"synth\":0,\"name\":\"Sorvello 1\",\"device\":\"DMQ Pro Main Synth Out 1\",\"bank\":\"\"}]\n", ""},
      {{"report", "memory", "--json"}, 0, "{\"free_patch_bytes\":262144,\"free_sample_bytes\":8388608}\n", ""},
      {{"report", "version"}, 0, "version       1.1\nversion word  257\nbytes         1 1 0 0 0 0\n", ""},
      {{"volume", "100", "--json"}, 0, "{\"synth\":0,\"volume\":100}\n", ""},
      {{"tuning", "25", "-c", "3"}, 0, "channel  cents\n      3     25\n", ""},
      {{"--json", "tuning", "-c", "16"}, 0, "[{\"channel\":16,\"cents\":0}]\n", ""},
      {{"reverb", "preset", "4"}, 0, "synth   0\npreset  4\n", ""},
      {{"program-change", "130", "-c", "10", "--json"}, 0, "{\"synth\":0,\"channel\":10,\"program\":130}\n", ""},
      {{"daughterboard", "fx", "3", "--json"}, 0, "{\"synth\":0,\"fx_preset\":3}\n", ""},
      // Usage errors: 2, one line on stderr, nothing on stdout.
      {{}, 2, "", "sorcom: A subcommand is required"},
      {{"nothing"}, 2, "", "sorcom: unknown command 'nothing'"},
      {{"reverb", "loud"}, 2, "", "unknown command 'loud'"},
      {{"volume", "200"}, 2, "", "not in range 0 to 127"},
      {{"volume", "--bogus"}, 2, "", "--bogus"},
      {{"tuning", "-c", "0"}, 2, "", "'0' is not a MIDI channel 1-16 or all"},
      {{"program-change", "5", "-c", "all"}, 2, "", "'all' is not a MIDI channel 1-16"},
      {{"--synth", "1", "volume"}, 2, "", "sorcom: no synth 1 (synths found: 0 to 0)"},
      {{"--yes", "--no", "synths"}, 2, "", "excludes"},
      // A failed operation: 1, and with --json an error document as well.
      {{"audition", "input", "7"}, 1, "", "sorcom: MIDI input device 7 could not be opened"},
      {{"--json", "audition", "input", "7"}, 1,
       "{\"error\":{\"message\":\"MIDI input device 7 could not be opened\",\"exit_status\":1}}\n",
       "could not be opened"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    SCOPED_TRACE(name);
    const ProcessResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    }
  }
}

TEST_F(SorcomTool, HelpVersionAndManualPage) {
  const ProcessResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"synths", "synth", "report", "volume", "tuning", "shell", "Exit status"}) {
    EXPECT_NE(help.out.find(command), std::string::npos) << command;
  }
  const ProcessResult sub = Run({"reverb", "level", "--help"});
  EXPECT_EQ(sub.status, 0);
  EXPECT_NE(sub.out.find("--channel"), std::string::npos) << sub.out;
  const ProcessResult version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("sorcom ", 0), 0u) << version.out;
  const ProcessResult man = Run({"--man-page"});
  EXPECT_EQ(man.status, 0);
  for (const char* piece : {".TH SORCOM 1", ".SH COMMANDS", "sorcom reverb level", "\\-\\-channel",
                            ".SH EXIT STATUS"}) {
    EXPECT_NE(man.out.find(piece), std::string::npos) << piece;
  }
}

TEST_F(SorcomTool, AShellScriptRunsInOneProcessAndStopsAtTheFirstFailure) {
  dir_.Write("script", "# set and read back in the same process\nvolume 90\n\nvolume --json\n"
                       "reverb preset 'not a number'\nvolume 10\n");
  const ProcessResult r = Run({"shell", dir_.File("script")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "synth   0\nvolume  90\n{\"synth\":0,\"volume\":90}\n");
  EXPECT_NE(r.err.find(dir_.File("script") + ":5: "), std::string::npos) << r.err;

  // From stdin, every line in one process; exit ends it.
  const ProcessResult piped = Run({"--json", "shell"}, "tuning -12 -c 2\ntuning -c 2\nexit\nvolume 1\n");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "[{\"channel\":2,\"cents\":-12}]\n[{\"channel\":2,\"cents\":-12}]\n");
  EXPECT_EQ(Run({"shell", dir_.File("missing")}).status, 1);
  EXPECT_EQ(Run({"shell"}, "volume \"unterminated\n").status, 2);
}

TEST_F(SorcomTool, TheShellAtATerminalEditsLinesAndGoesOnAfterAFailure) {
  const ProcessResult r = RunOnTerminal(Spec({"shell"}), {{"sorcom> ", "volume 77\r"},
                                                          {"sorcom> ", "volume 500\r"},
                                                          {"sorcom> ", "volume\r"},
                                                          {"sorcom> ", "quit\r"}});
  EXPECT_EQ(r.status, 0);
  const std::string out = Lines(r.out);
  EXPECT_NE(out.find("not in range 0 to 127"), std::string::npos) << out;
  const size_t first = out.find("volume  77");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find("volume  77", first + 1), std::string::npos) << "the failed line changed nothing: " << out;
}

}  // namespace

namespace {

TEST_F(SorcomTool, TheProgressBarIsDrawnOnATerminalAndNeverOnAPipe) {
  const std::string wav = std::string(SORCOM_TEST_SOURCE_DIR) + "/../examples/pluck-a4.wav";
  const std::vector<std::string> send = {"sample", "send", wav, "--number", "330"};
  const ProcessResult tty = RunOnTerminal(Spec(send), {});
  EXPECT_EQ(tty.status, 0) << tty.out;
  // Redrawn in place: carriage return and clear-line before each state, the library's
  // status text beside the bar, and the finished bar left on its own line.
  EXPECT_NE(tty.out.find("\r\033[K"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("Sending sample"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("] 100%\r\n"), std::string::npos) << tty.out;

  std::vector<std::string> quiet = send;
  quiet.push_back("--quiet");
  const ProcessResult quiet_tty = RunOnTerminal(Spec(quiet), {});
  EXPECT_EQ(quiet_tty.status, 0);
  EXPECT_EQ(quiet_tty.out.find('%'), std::string::npos) << quiet_tty.out;

  const ProcessResult piped = Run(send);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out.find('%'), std::string::npos) << piped.out;
}

}  // namespace
