// The sorcom tool run as a process against the embedded emulated synth, each run with a
// settings directory, library directory and state directory of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sorcom_tool_fixture.h"

namespace {

using sorcom::testing::ProcessPlan;
using sorcom::testing::ProcessResult;
using sorcom::testing::RunOnTerminal;
using sorcom::testing::RunProcess;
using sorcom::testing::SorcomTool;
using sorcom::testing::TempDir;

struct Case {
  std::vector<std::string> args;
  int status;
  std::string out;  // the whole of stdout
  std::string err;  // a part of stderr ("" = stderr must be empty)
};

// A control whose value the library saves in sorcom.ini: the save is part of the command,
// and one that fails (here a settings file the user may not write) fails it with the reason.
TEST_F(SorcomTool, APresetThatCannotBeSavedFailsWithTheReason) {
  const std::string before = "[Sorvello 1]\nReverb Preset=2\nChorus Preset=1\n";
  dir_.Write("sorcom.ini", before);
  const ProcessResult saved = Run({"reverb", "preset", "3"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_NE(dir_.Read("sorcom.ini").find("Reverb Preset=3"), std::string::npos);

  dir_.Write("sorcom.ini", before);
  ASSERT_EQ(chmod(dir_.File("sorcom.ini").c_str(), 0444), 0);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"reverb", "preset", "5"},
                                               {"chorus", "preset", "4"},
                                               {"daughterboard", "fx", "2"}}) {
    SCOPED_TRACE(args[0]);
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("could not be saved: " + dir_.File("sorcom.ini") +
                         ": Access to the file was denied."),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(dir_.Read("sorcom.ini"), before);
}

TEST_F(SorcomTool, CommandsPrintTheirTablesRecordsAndJsonAndExitWithTheirStatus) {
  const std::vector<Case> cases = {
      {{"synths"},
       0,
       "synth  name        device                    bank  emulated\n"
       "    0  Sorvello 1  DMQ Pro Main Synth Out 1        yes\n",
       ""},
      {{"--json", "synths"},
       0,
       "[{\"synth\":0,\"name\":\"Sorvello 1\",\"device\":\"DMQ Pro Main Synth Out "
       "1\",\"bank\":\"\",\"emulated\":true}]\n",
       ""},
      {{"devices"},
       0,
       "kind    device  name                          synth  backend  emulated\n"
       "output       0  DMQ Pro Main Synth Out 1          0  virtual  yes\n"
       "output       1  DMQ Pro Daughter Synth Out 1      0  virtual  yes\n"
       "input        0  DMQ Pro Main Synth In 1           0  virtual  yes\n",
       ""},
      {{"report", "memory", "--json"},
       0,
       "{\"free_patch_bytes\":262144,\"free_sample_bytes\":8388608}\n",
       ""},
      {{"report", "version"},
       0,
       "version       1.1\nversion word  257\nbytes         1 1 0 0 0 0\n",
       ""},
      {{"volume", "100", "--json"}, 0, "{\"synth\":0,\"volume\":100}\n", ""},
      {{"tuning", "25", "-c", "3"}, 0, "channel  cents\n      3     25\n", ""},
      {{"--json", "tuning", "-c", "16"}, 0, "[{\"channel\":16,\"cents\":0}]\n", ""},
      {{"reverb", "preset", "4"}, 0, "synth   0\npreset  4\n", ""},
      {{"program-change", "130", "-c", "10", "--json"},
       0,
       "{\"synth\":0,\"channel\":10,\"program\":130}\n",
       ""},
      {{"daughterboard", "fx", "3", "--json"}, 0, "{\"synth\":0,\"fx_preset\":3}\n", ""},
      // Usage errors: 2, one line on stderr, nothing on stdout.
      {{}, 2, "", "sorcom: give a command"},
      {{"nothing"}, 2, "", "sorcom: unknown command 'nothing'"},
      {{"reverb", "loud"}, 2, "", "unknown command 'loud'"},
      {{"volume", "200"}, 2, "", "LEVEL: must be a number from 0 to 127, not '200'"},
      {{"volume", "--bogus"}, 2, "", "--bogus"},
      {{"tuning", "-c", "0"}, 2, "", "'0' is not a MIDI channel 1-16 or all"},
      {{"program-change", "5", "-c", "all"}, 2, "", "'all' is not a MIDI channel 1-16"},
      {{"--synth", "1", "volume"}, 2, "", "sorcom: no synth 1 (synths found: 0 to 0)"},
      {{"--yes", "--no", "synths"}, 2, "", "--yes and --no cannot be given together"},
      // A failed operation: 1, and with --json an error document as well.
      {{"audition", "input", "7"}, 1, "", "sorcom: MIDI input device 7 could not be opened"},
      {{"--json", "audition", "input", "7"},
       1,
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
  for (const char* command :
       {"synths", "synth", "report", "volume", "tuning", "shell", "Exit status"}) {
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
  dir_.Write("script",
             "# set and read back in the same process\nvolume 90\n\nvolume --json\n"
             "reverb preset 'not a number'\nvolume 10\n");
  const ProcessResult r = Run({"shell", dir_.File("script")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "synth   0\nvolume  90\n{\"synth\":0,\"volume\":90}\n");
  EXPECT_NE(r.err.find(dir_.File("script") + ":5: "), std::string::npos) << r.err;

  // From stdin, every line in one process; exit ends it.
  const ProcessResult piped =
      Run({"--json", "shell"}, "tuning -12 -c 2\ntuning -c 2\nexit\nvolume 1\n");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "[{\"channel\":2,\"cents\":-12}]\n[{\"channel\":2,\"cents\":-12}]\n");
  EXPECT_EQ(Run({"shell", dir_.File("missing")}).status, 1);
  EXPECT_EQ(Run({"shell"}, "volume \"unterminated\n").status, 2);
}

TEST_F(SorcomTool, TheShellAtATerminalEditsLinesAndGoesOnAfterAFailure) {
  const ProcessResult r = RunOnTerminal(Plan({"shell"}), {{"sorcom> ", "volume 77\r"},
                                                          {"sorcom> ", "volume 500\r"},
                                                          {"sorcom> ", "volume\r"},
                                                          {"sorcom> ", "quit\r"}});
  EXPECT_EQ(r.status, 0);
  const std::string out = Lines(r.out);
  EXPECT_NE(out.find("must be a number from 0 to 127"), std::string::npos) << out;
  const size_t first = out.find("volume  77");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_NE(out.find("volume  77", first + 1), std::string::npos)
      << "the failed line changed nothing: " << out;
}

// Ctrl-C at the prompt cancels the line being typed, as in any shell; help lists the
// commands.
TEST_F(SorcomTool, CtrlCAtTheShellPromptCancelsTheLine) {
  const ProcessResult r = RunOnTerminal(Plan({"shell"}), {{"sorcom> ", "volume 33\r"},
                                                          {"sorcom> ", "volume 77\x03"},
                                                          {"sorcom> ", "volume --json\r"},
                                                          {"sorcom> ", "help\r"},
                                                          {"sorcom> ", "quit\r"}});
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string out = Lines(r.out);
  EXPECT_NE(out.find("{\"synth\":0,\"volume\":33}"), std::string::npos)
      << "the cancelled line did nothing: " << out;
  for (const char* command : {"programs", "bank", "sample", "exit"}) {
    EXPECT_NE(out.find(command, out.find("help")), std::string::npos) << command << ": " << out;
  }
}

}  // namespace

namespace {

TEST_F(SorcomTool, TheProgressBarIsDrawnOnATerminalAndNeverOnAPipe) {
  const std::string wav = std::string(SORCOM_TEST_SOURCE_DIR) + "/../examples/pluck-a4.wav";
  const std::vector<std::string> send = {"sample", "send", wav, "--number", "330"};
  const ProcessResult tty = RunOnTerminal(Plan(send), {});
  EXPECT_EQ(tty.status, 0) << tty.out;
  // Redrawn in place: carriage return and clear-line before each state, the library's
  // status text beside the bar, and the finished bar left on its own line.
  EXPECT_NE(tty.out.find("\r\033[K"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("Sending sample"), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("] 100%\r\n"), std::string::npos) << tty.out;

  std::vector<std::string> quiet = send;
  quiet.push_back("--quiet");
  const ProcessResult quiet_tty = RunOnTerminal(Plan(quiet), {});
  EXPECT_EQ(quiet_tty.status, 0);
  EXPECT_EQ(quiet_tty.out.find('%'), std::string::npos) << quiet_tty.out;

  const ProcessResult piped = Run(send);
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.out.find('%'), std::string::npos) << piped.out;
}

}  // namespace

namespace {

// A sample header that a keymap still plays stays in the bank; the delete says so and
// fails, in either bank. Once nothing plays it, it goes.
TEST_F(SorcomTool, DeletingAHeaderAKeymapStillPlaysFailsWithTheReason) {
  const std::string wav = CopyWav("pluck.wav");
  ASSERT_EQ(Run({"--fresh", "-q", "sample", "load", wav, "--program", "5"}).status, 0);
  ASSERT_EQ(Run({"-q", "bank", "copy", "--to-scratch"}).status, 0);
  for (const std::vector<std::string>& where :
       {std::vector<std::string>{}, std::vector<std::string>{"--scratch"}}) {
    SCOPED_TRACE(where.empty() ? "synth bank" : "scratch bank");
    std::vector<std::string> args = {"headers", "delete", "330"};
    args.insert(args.end(), where.begin(), where.end());
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.err.find("sample header 330 stays: keymaps still play it (1 entry)"),
              std::string::npos)
        << r.err;
    std::vector<std::string> show = {"headers", "show", "330"};
    show.insert(show.end(), where.begin(), where.end());
    EXPECT_EQ(Run(show).status, 0);
  }
  // Without the keymap that plays it, the header goes.
  ASSERT_EQ(Run({"-q", "keymaps", "delete", "130"}).status, 0);
  const ProcessResult gone = Run({"--json", "headers", "delete", "330"});
  EXPECT_EQ(gone.status, 0) << gone.err;
  EXPECT_EQ(Run({"headers", "show", "330"}).status, 1);
}

TEST_F(SorcomTool, TheEmbeddedSynthKeepsItsMemoryInTheStateFileAcrossRuns) {
  const std::string wav = CopyWav("pluck.wav");
  const std::string row = "{\"number\":5,\"name\":\"pluck.wav\",\"bytes\":78,\"dirty\":true}";
  const ProcessResult load = Run({"--fresh", "--json", "sample", "load", wav, "--program", "5"});
  ASSERT_EQ(load.status, 0) << load.err;
  EXPECT_EQ(load.out,
            "{\"synth\":0,\"file\":\"" + wav +
                "\",\"program\":5,\"keymap_numbers\":[130],\"sample_header_numbers\":[330]}\n");
  const ProcessResult next = Run({"--json", "programs"});
  ASSERT_EQ(next.status, 0) << next.err;
  EXPECT_NE(next.out.find(row), std::string::npos) << next.out;
  const ProcessResult keymap = Run({"--json", "keymaps", "show", "130"});
  EXPECT_EQ(keymap.out,
            "{\"synth\":0,\"slot\":130,\"kind\":\"keymap\",\"number\":130,\"name\":\"pluck.wav\","
            "\"bytes\":28,\"data_length\":6,\"sample_headers\":[330],\"dirty\":true}\n");

  // --fresh starts empty; another state file is another synth.
  EXPECT_EQ(Run({"--fresh", "--json", "programs"}).out.find("pluck.wav"), std::string::npos);
  const std::string other = dir_.File("other.state");
  ASSERT_EQ(Run({"--state", other, "sample", "load", wav, "--program", "9"}).status, 0);
  EXPECT_NE(Run({"--state", other, "programs", "show", "9"}).out.find("pluck.wav"),
            std::string::npos);
  EXPECT_EQ(Run({"programs", "show", "9"}).out.find("pluck.wav"), std::string::npos);

  // A damaged state file is reported and left as it was, never replaced.
  dir_.Write("other.state", "not a state file");
  const ProcessResult damaged = Run({"--state", other, "programs"});
  EXPECT_EQ(damaged.status, 1);
  EXPECT_NE(damaged.err.find("could not be loaded"), std::string::npos) << damaged.err;
  EXPECT_EQ(dir_.Read("other.state"), "not a state file");
}

TEST_F(SorcomTool, BankFilesItemsAndExportsInOneShell) {
  const std::string wav = CopyWav("pluck.wav");
  const std::string one = dir_.File("one.sbf"), two = dir_.File("two.sbf");
  dir_.Write("script", "sample load " + wav +
                           " --program 5\n"
                           "bank save -o " +
                           one +
                           "\n"
                           "bank open " +
                           one +
                           " --scratch --json\n"
                           "programs delete 5 --scratch\n"
                           "programs show 5 --scratch\n");
  const ProcessResult r = Run({"--fresh", "-q", "shell", dir_.File("script")});
  EXPECT_EQ(r.status, 1) << "the last line asks for the deleted program";
  EXPECT_NE(r.out.find("{\"bank\":\"scratch\",\"file\":\"" + one +
                       "\",\"programs\":128,\"keymaps\":129,"
                       "\"sample_headers\":308}"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find(":5: no program 5 in the scratch bank"), std::string::npos) << r.err;

  const std::vector<Case> cases = {
      {{"--json", "programs", "export", "5", "-o", dir_.File("p5.rec")},
       0,
       "{\"synth\":0,\"number\":5,\"file\":\"" + dir_.File("p5.rec") + "\",\"bytes\":78}\n",
       ""},
      {{"--json", "programs", "store", dir_.File("p5.rec"), "--number", "6"},
       0,
       "{\"synth\":0,\"number\":6,\"name\":\"pluck.wav\"}\n",
       ""},
      {{"--json", "keymaps", "free"}, 0, "{\"synth\":0,\"free\":131}\n", ""},
      {{"--json", "syx", "export", "-o", dir_.File("bank.syx")},
       0,
       "{\"synth\":0,\"file\":\"" + dir_.File("bank.syx") + "\"}\n",
       ""},
      {{"bank", "open", "/etc/hostname", "--scratch"},
       1,
       "",
       "the file is not a bank file (result 117)"},
      {{"bank", "open", dir_.File("none.sbf")}, 1, "", "No such file or directory"},
      {{"programs", "insert", one}, 1, "", "not an item record"},
      {{"bank", "save", "-o", dir_.File("no/such/dir.sbf")},
       1,
       "",
       "sorcom: " + dir_.File("no/such/dir.sbf") + ": cannot be written: no directory " +
           dir_.File("no/such") + "\n"},
      {{"syx", "export", "-o", dir_.path()},
       1,
       "",
       "sorcom: " + dir_.path() + ": the SYX file could not be written (result 112)\n"},
      {{"sample", "load", wav}, 2, "", "give --program N or --drum NOTE"},
      {{"bank", "copy"}, 2, "", "give --to-scratch or --to-synth"},
      {{"programs", "show", "512"}, 2, "", "N: must be a number from 0 to 511, not '512'"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    SCOPED_TRACE(name);
    const ProcessResult p = Run(c.args);
    EXPECT_EQ(p.status, c.status);
    if (!c.out.empty()) {
      EXPECT_EQ(p.out, c.out);
    }
    if (!c.err.empty()) {
      EXPECT_NE(p.err.find(c.err), std::string::npos) << p.err;
    }
  }
  EXPECT_FALSE(dir_.Read("bank.syx").empty());
  EXPECT_EQ(dir_.Read("no/such/dir.sbf"), "");
}

TEST_F(SorcomTool, FilesTheToolWritesFollowTheirLinksAndRefuseReadOnlyFiles) {
  const std::string wav = CopyWav("pluck.wav");
  ASSERT_EQ(::mkdir(dir_.File("real").c_str(), 0755), 0);
  dir_.Write("real/p.rec", "old");
  ASSERT_EQ(::symlink("real/p.rec", dir_.File("p.rec").c_str()), 0);
  ASSERT_EQ(::symlink("real/synth.state", dir_.File("synth.state").c_str()), 0);
  dir_.Write("ro.rec", "old");
  ASSERT_EQ(::chmod(dir_.File("ro.rec").c_str(), 0444), 0);
  dir_.Write("script", "sample load " + wav +
                           " --program 5\n"
                           "programs export 5 -o " +
                           dir_.File("p.rec") +
                           "\n"
                           "programs export 5 -o " +
                           dir_.File("ro.rec") + "\n");
  const ProcessResult r =
      Run({"--state", dir_.File("synth.state"), "--fresh", "-q", "shell", dir_.File("script")});
  EXPECT_EQ(r.status, 1) << "the read-only file is refused";
  EXPECT_NE(r.err.find(dir_.File("ro.rec") + ": Access to the file was denied."), std::string::npos)
      << r.err;
  EXPECT_EQ(dir_.Read("ro.rec"), "old");
  for (const char* link : {"p.rec", "synth.state"}) {
    SCOPED_TRACE(link);
    struct stat st {};
    ASSERT_EQ(::lstat(dir_.File(link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
  }
  EXPECT_EQ(dir_.Read("real/p.rec").size(), 78u);
  EXPECT_FALSE(dir_.Read("real/synth.state").empty());
}

// The library's message is shown as it is; what it asks is put in the tool's words for a
// terminal: a y/N question, then a path, asked again while it names no file.
TEST_F(SorcomTool, AMissingWavFileIsAskedForAtATerminalAndSkippedInAPipe) {
  const std::string gone = CopyWav("gone.wav");
  const std::string bank = dir_.File("bank.sbf");
  ASSERT_EQ(
      Run({"--fresh", "shell"}, "sample load " + gone + " --program 7\nbank save -o " + bank + "\n")
          .status,
      0);
  ASSERT_EQ(std::remove(gone.c_str()), 0);
  const std::string substitute = CopyWav("substitute.wav");
  const std::string message =
      "sorcom: The file gone.wav cannot be found. Please select a substitute .WAV file in the "
      "next dialog.";
  const std::string skipped =
      "sorcom: sample file(s) not found and left out (no substitute given): gone.wav\n";

  const ProcessResult piped = Run({"-q", "bank", "open", bank});
  EXPECT_EQ(piped.status, 1) << "a sample was left out: " << piped.err;
  EXPECT_NE(piped.err.find(skipped), std::string::npos) << piped.err;
  EXPECT_NE(
      piped.err.find(message + " (answered no: not asked without a terminal; --yes answers yes)\n"),
      std::string::npos)
      << piped.err;
  const ProcessResult yes = Run({"--fresh", "--yes", "-q", "bank", "open", bank});
  EXPECT_NE(yes.err.find(message + " (answered yes: --yes)\nsorcom: Load WAV File: no file given "
                                   "(not asked with --yes or --no)\n"),
            std::string::npos)
      << yes.err;

  struct Answers {
    std::string name;
    std::vector<std::pair<std::string, std::string>> replies;
    int status;
    std::string shown;  // a part of what the terminal shows besides the message
  };
  const std::string question = "sorcom: give another file in its place? [y/N] ";
  const std::string path = "path of the file in place of gone.wav (Enter for none): ";
  const std::vector<Answers> cases = {
      {"a substitute",
       {{question, "y\r"}, {path, substitute + "\r"}},
       0,
       "sorcom: Load WAV File\n"},
      {"a wrong path, then a substitute",
       {{question, "yes\r"}, {path, dir_.File("nope.wav") + "\r"}, {path, substitute + "\r"}},
       0,
       "sorcom: " + dir_.File("nope.wav") + ": No such file or directory\n"},
      {"no", {{question, "\r"}}, 1, skipped},
      {"another word, then no", {{question, "maybe\r"}, {"y or n", "n\r"}}, 1, skipped},
      {"yes but no file", {{question, "y\r"}, {path, "\r"}}, 1, skipped},
  };
  for (const Answers& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult tty =
        RunOnTerminal(Plan({"--fresh", "-q", "bank", "open", bank}), c.replies);
    EXPECT_EQ(tty.status, c.status) << tty.out;
    const std::string out = Lines(tty.out);
    EXPECT_NE(out.find(message + "\n" + question), std::string::npos) << out;
    EXPECT_NE(out.find(c.shown), std::string::npos) << out;
    for (const char* windows : {"OK/CANCEL", "(*.WAV)", "All Files"})
      EXPECT_EQ(out.find(windows), std::string::npos) << windows << " in " << out;
  }
}

}  // namespace

namespace {

// Ctrl-C during a long operation asks the library to halt; the operation stops at its next
// check and the tool ends by itself with the interrupt's failure, well before the paced
// whole-bank read (about half a minute of wire time) could have finished.
TEST_F(SorcomTool, CtrlCHaltsALongOperationAndTheToolEnds) {
  ProcessPlan plan = Plan({"--fresh", "--pace", "bank", "refresh"});
  plan.guard_seconds = 25;
  const ProcessResult r = RunOnTerminal(plan, {{"Getting programs from", "\x03"}});
  EXPECT_EQ(r.status, 1) << Lines(r.out);  // not 128 + a signal: it ended by itself
  EXPECT_NE(Lines(r.out).find("interrupted"), std::string::npos) << Lines(r.out);
  EXPECT_EQ(Lines(r.out).find("Getting samples from"), std::string::npos) << Lines(r.out);
}

}  // namespace

namespace {

// Each command its own process: what one changed in a bank, the next one sees.
TEST_F(SorcomTool, ASampleLoadedByOneCommandIsInTheBankTheNextOneSaves) {
  const std::string wav = CopyWav("x.wav");
  ASSERT_EQ(Run({"--fresh", "-q", "sample", "load", wav, "-p", "20"}).status, 0);
  const ProcessResult save = Run({"-q", "bank", "save", "-o", dir_.File("b.sbf")});
  ASSERT_EQ(save.status, 0) << save.err;
  EXPECT_NE(dir_.Read("b.sbf").find(wav), std::string::npos)
      << "the sample record names the WAV file";
  const ProcessResult info = Run({"--json", "sample", "info", "330"});
  EXPECT_NE(info.out.find("\"file\":\"" + wav + "\""), std::string::npos) << info.out;
  // The bank last loaded stays the user's, and the saved bank is clean.
  const ProcessResult status = Run({"--json", "bank", "status"});
  EXPECT_NE(status.out.find("\"dirty\":false,\"bank_file\":\"" + dir_.File("b.sbf") + "\""),
            std::string::npos)
      << status.out;
  EXPECT_EQ(Run({"--json", "programs", "delete", "20"}).status, 0);
  EXPECT_NE(Run({"--json", "bank", "status"}).out.find("\"dirty\":true"), std::string::npos);
}

TEST_F(SorcomTool, TheScratchBankAndItsDirtyStateLastFromOneCommandToTheNext) {
  const std::string wav = CopyWav("x.wav");
  ASSERT_EQ(Run({"--fresh", "-q", "shell"},
                "sample load " + wav + " -p 20\nbank save -o " + dir_.File("x.sbf") + "\n")
                .status,
            0);
  ASSERT_EQ(Run({"-q", "bank", "open", dir_.File("x.sbf"), "--scratch"}).status, 0);
  EXPECT_NE(Run({"--json", "bank", "status", "--scratch"}).out.find("\"dirty\":false"),
            std::string::npos);
  ASSERT_EQ(Run({"programs", "delete", "20", "--scratch"}).status, 0);
  EXPECT_NE(Run({"--json", "bank", "status", "--scratch"}).out.find("\"dirty\":true"),
            std::string::npos);
  ASSERT_EQ(Run({"-q", "bank", "save", "-o", dir_.File("y.sbf"), "--scratch"}).status, 0);
  EXPECT_NE(Run({"--json", "bank", "status", "--scratch"}).out.find("\"dirty\":false"),
            std::string::npos);
  // y.sbf lacks the deleted program and keeps the rest of what x.sbf held.
  EXPECT_EQ(Run({"-q", "shell"},
                "bank open " + dir_.File("y.sbf") + " --scratch\nprograms show 20 --scratch\n")
                .status,
            1);
  EXPECT_NE(Run({"--json", "programs", "show", "19", "--scratch"}).out.find("\"number\":19"),
            std::string::npos);
  // The synth bank was never touched.
  EXPECT_NE(Run({"programs", "show", "20"}).out.find("x.wav"), std::string::npos);
}

TEST_F(SorcomTool, ScratchAppliesWhereverItIsWritten) {
  const std::string bank = dir_.File("x.sbf");
  ASSERT_EQ(Run({"--fresh", "-q", "shell"},
                "sample load " + CopyWav("x.wav") + " -p 20\nbank save -o " + bank + "\n")
                .status,
            0);
  const std::vector<std::vector<std::string>> forms = {
      {"programs", "--scratch", "delete", "20"},
      {"--scratch", "programs", "delete", "20"},
      {"programs", "delete", "20", "--scratch"},
      {"sample", "--scratch", "delete", "330"},
  };
  for (const auto& form : forms) {
    std::string name;
    for (const auto& a : form) name += a + " ";
    SCOPED_TRACE(name);
    ASSERT_EQ(Run({"-q", "bank", "open", bank, "--scratch"}).status, 0);
    const ProcessResult r = Run(form);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("scratch"), std::string::npos) << r.out;
    EXPECT_NE(Run({"programs", "show", "20"}).out.find("x.wav"), std::string::npos)
        << "the synth bank keeps it";
  }
  EXPECT_NE(Run({"--json", "bank", "--scratch", "status"}).out.find("\"bank\":\"scratch\""),
            std::string::npos);
}

}  // namespace

namespace {

// A failure is never reported as success: each exits 1 with its one-line reason.
TEST_F(SorcomTool, FailuresExitOneWithTheirReason) {
  // A 16-bit mono WAV larger than the synth's 8 MB of sample memory.
  const uint32_t data = 9u << 20;
  std::string wav = "RIFF....WAVEfmt ";
  const auto le = [&wav](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) wav += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  le(16, 4), le(1, 2), le(1, 2), le(22050, 4), le(44100, 4), le(2, 2), le(16, 2);
  wav += "data";
  le(data, 4);
  wav += std::string(data, '\0');
  dir_.Write("big.wav", wav);
  const std::vector<Case> cases = {
      {{"shell", dir_.path()}, 1, "", "sorcom: " + dir_.path() + ": not a regular file"},
      {{"sample", "check", dir_.File("big.wav")},
       1,
       "",
       "big.wav: cannot be downloaded: not enough free sample memory: the sample data need "
       "9437184 bytes, 8388608 are free"},
      {{"programs", "delete", "300"}, 1, "", "sorcom: no program 300 in the synth bank"},
      {{"keymaps", "delete", "400", "--scratch"},
       1,
       "",
       "sorcom: no keymap 400 in the scratch bank"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const auto& a : c.args) name += a + " ";
    SCOPED_TRACE(name);
    const ProcessResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

}  // namespace

#if defined(SORCOM_HAVE_SNDFILE)
#include <sndfile.h>

namespace {

// A 24-bit mono sound of `frames` frames written by libsndfile in `format`, with a loop
// in its instrument chunk when loop_end > 0.
void WriteSound(const std::string& path, int format, int frames, int loop_start, int loop_end) {
  SF_INFO info{};
  info.samplerate = 22050;
  info.channels = 1;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  if (loop_end > 0) {
    SF_INSTRUMENT inst{};
    inst.basenote = 60;
    inst.loop_count = 1;
    inst.loops[0].mode = SF_LOOP_FORWARD;
    inst.loops[0].start = static_cast<unsigned>(loop_start);
    inst.loops[0].end = static_cast<unsigned>(loop_end);
    ASSERT_EQ(sf_command(f, SFC_SET_INSTRUMENT, &inst, sizeof inst), SF_TRUE);
  }
  std::vector<int> samples(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    samples[static_cast<size_t>(i)] = ((i * 7919) % 65536 - 32768) * 65536;
  ASSERT_EQ(sf_writef_int(f, samples.data(), frames), frames);
  sf_close(f);
}

uint32_t Field32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return v;
}

// What the library cannot read directly is converted into a 16-bit WAV of the state
// directory, which the bank file names: sent again from the bank file into an empty
// synth, the same sample bytes arrive (the SYX export carries them).
TEST_F(SorcomTool, OtherAudioFormatsAreConvertedAndFoundAgainFromTheBankFile) {
  struct Sound {
    std::string name;
    int format;
    int loop_start, loop_end;
    uint32_t header_end, header_loop;  // byte offsets in the sample header
    int header_format;                 // 6: 16-bit, 2: 8-bit
  };
  // libsndfile stores a loop ending before frame 1500 as the "smpl" end 1499, which the
  // header's end (2 bytes a frame) follows.
  const std::vector<Sound> sounds = {
      {"loop24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 100, 1500, 2998, 200, 6},
      {"tone24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 0, 0, 4000, 0, 6},
      {"float.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 0, 0, 4000, 0, 6},
      {"extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 0, 0, 4000, 0, 6},
      {"eight.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 0, 0, 2000, 0, 2},
  };
  for (const Sound& s : sounds) {
    SCOPED_TRACE(s.name);
    WriteSound(dir_.File(s.name), s.format, 2000, s.loop_start, s.loop_end);
    const ProcessResult load =
        Run({"--fresh", "-q", "--json", "sample", "load", dir_.File(s.name), "-p", "3", "--loop"});
    ASSERT_EQ(load.status, 0) << load.err;
    EXPECT_NE(load.out.find("\"converted\":\"" + dir_.File("state") + "/sorcom/audio/"),
              std::string::npos)
        << load.out;
    ASSERT_EQ(Run({"headers", "export", "330", "-o", dir_.File("h.rec")}).status, 0);
    const std::string header = dir_.Read("h.rec");
    EXPECT_EQ(static_cast<uint8_t>(header[35]), s.header_format);
    EXPECT_EQ(Field32(header, 26), s.header_end);
    EXPECT_EQ(Field32(header, 30), s.header_loop);
    ASSERT_EQ(Run({"-q", "bank", "save", "-o", dir_.File("b.sbf")}).status, 0);
    ASSERT_EQ(Run({"-q", "syx", "export", "-o", dir_.File("one.syx")}).status, 0);

    const ProcessResult reopen = Run({"--fresh", "-q", "bank", "open", dir_.File("b.sbf")});
    ASSERT_EQ(reopen.status, 0) << reopen.err;
    ASSERT_EQ(Run({"-q", "syx", "export", "-o", dir_.File("two.syx")}).status, 0);
    EXPECT_EQ(dir_.Read("two.syx"), dir_.Read("one.syx"));
    EXPECT_GT(dir_.Read("one.syx").size(), 4000u);
  }
}

TEST_F(SorcomTool, AFileNothingCanReadGetsItsReason) {
  dir_.Write("text.flac", "no sound in here");
  const std::string wav = CopyWav("cut.wav");
  std::string bytes = dir_.Read("cut.wav");
  dir_.Write("cut.wav", bytes.substr(0, bytes.size() / 2));
  const std::vector<Case> cases = {
      {{"sample", "load", dir_.File("text.flac"), "-p", "1"},
       1,
       "",
       dir_.File("text.flac") + ": not an audio file"},
      {{"sample", "send", wav, "--number", "331"}, 1, "", ": truncated: "},
  };
  for (const Case& c : cases) {
    const ProcessResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("result"), std::string::npos) << r.err;
  }
  const size_t frames = (bytes.size() - 44) / 2;
  const ProcessResult r = Run({"sample", "check", wav});
  EXPECT_NE(r.err.find(" of " + std::to_string(frames) + " frames"), std::string::npos) << r.err;
}

}  // namespace
#endif

namespace {

// A PCM WAVE file: 16 bytes of "fmt " and `data_bytes` bytes of silence (no data chunk at
// all for -1).
std::string PcmWav(unsigned channels, long data_bytes) {
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
  };
  const uint32_t rate = 22050, align = 2 * channels;
  std::string fmt =
      le(1, 2) + le(channels, 2) + le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(16, 2);
  std::string body = "WAVEfmt " + le(16, 4) + fmt;
  if (data_bytes >= 0) {
    body += "data" + le(static_cast<uint32_t>(data_bytes), 4) +
            std::string(static_cast<size_t>(data_bytes), '\0');
  }
  return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}

// A load or download the synth cannot take says why, in the words of the file and the
// synth, not only as a result code.
TEST_F(SorcomTool, ALoadThatFailsSaysWhy) {
  dir_.Write("quad.wav", PcmWav(4, 4000));
  dir_.Write("empty.wav", PcmWav(1, -1));
  // More than the embedded synth's 8388608 bytes of free sample memory.
  dir_.Write("big.wav", PcmWav(1, 9000000));
  const std::string quad = dir_.File("quad.wav"), empty = dir_.File("empty.wav"),
                    big = dir_.File("big.wav");
  const std::string channels = "4 channels: only mono and stereo files load";
  const std::string memory =
      "not enough free sample memory: the sample data need 9000000 bytes, 8388608 are free";
  const std::vector<Case> cases = {
      {{"--fresh", "sample", "load", quad, "-p", "1"}, 1, "", quad + ": " + channels},
      {{"--fresh", "sample", "send", quad, "--number", "331"}, 1, "", quad + ": " + channels},
      {{"--fresh", "sample", "check", quad}, 1, "", quad + ": " + channels},
      {{"--fresh", "sample", "load", empty, "-p", "1"}, 1, "", empty + ": no sample data"},
      {{"--fresh", "sample", "load", big, "-p", "1"}, 1, "", big + ": " + memory},
      {{"--fresh", "sample", "send", big, "--number", "331"}, 1, "", big + ": " + memory},
      {{"--fresh", "sample", "check", big}, 1, "", big + ": cannot be downloaded: " + memory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2] + " " + c.args[3]);
    const ProcessResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
}

// What is inside: a sample header decoded (loop, resolution, root key, file), and what a
// program plays down to its files.
TEST_F(SorcomTool, HeadersSamplesAndProgramsShowWhatIsInside) {
  const std::string wav = CopyWav("x.wav");
  ASSERT_EQ(Run({"--fresh", "-q", "sample", "load", wav, "-p", "20", "-k", "69", "--loop"}).status,
            0);
  const ProcessResult header = Run({"--json", "headers", "show", "330"});
  const ProcessResult info = Run({"--json", "sample", "info", "330"});
  for (const ProcessResult* r : {&header, &info}) {
    EXPECT_EQ(r->status, 0) << r->err;
    for (const std::string& field : std::vector<std::string>{
             "\"format\":\"16-bit\"", "\"root_key\":69", "\"loop_start_frame\":0",
             "\"looped\":true", "\"file\":\"" + wav + "\"", "\"alias_of\":null"}) {
      EXPECT_NE(r->out.find(field), std::string::npos) << field << ": " << r->out;
    }
  }
  const ProcessResult program = Run({"--json", "programs", "show", "20"});
  EXPECT_NE(program.out.find("\"plays\":[{\"keymap\":130,\"sample_headers\":[330],\"files\":[\"" +
                             wav + "\"]}]"),
            std::string::npos)
      << program.out;
  const ProcessResult load = Run({"--fresh", "sample", "load", wav, "-p", "21"});
  EXPECT_NE(load.out.find("keymap numbers         130\n"), std::string::npos) << load.out;
}

}  // namespace

namespace {

// Help for people: no parser types, no internals; errors point at the command's help;
// the manual names every variable read, the files and what lasts between commands.
TEST_F(SorcomTool, HelpAndManualSpeakToPeople) {
  std::string all_help;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"},
                                             {"sample", "load", "--help"},
                                             {"bank", "--help"},
                                             {"bank", "undo", "--help"},
                                             {"programs", "delete", "--help"},
                                             {"tuning", "--help"}}) {
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.status, 0);
    all_help += r.out;
  }
  for (const char* internal : {"INT", "TEXT", " in [", "change count", "do nothing", "database"}) {
    EXPECT_EQ(all_help.find(internal), std::string::npos) << internal << " in:\n" << all_help;
  }
  EXPECT_NE(all_help.find("27-87"), std::string::npos) << "the drum notes";
  EXPECT_EQ(Run({"sample", "load", "x.wav", "--drum", "20"}).status, 2);

  const std::vector<Case> errors = {
      {{"volume", "200"}, 2, "", "(see sorcom volume --help)"},
      {{"programs", "delete"}, 2, "", "(see sorcom programs delete --help)"},
      {{"nothing"}, 2, "", "(see sorcom --help)"},
  };
  for (const Case& c : errors) {
    const ProcessResult r = Run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }

  const ProcessResult man = Run({"--man-page"});
  for (const char* piece :
       {".SH ENVIRONMENT", "SORCOM_WINDIR", "SORCOM_MODULE_DIR", "SORCOM_SERVICE",
        "SORCOMD_LINGER_MS", "SORCOM_MIDI\n", "SORCOM_MIDI_MAP", "XDG_STATE_HOME",
        "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", ".SH FILES", "sorcom.ini", "sorcom\\-midi.ini",
        "scratch.sbf", ".SH EXAMPLES", ".SH WHAT LASTS BETWEEN COMMANDS"}) {
    EXPECT_NE(man.out.find(piece), std::string::npos) << piece;
  }
  EXPECT_EQ(man.out.find("INT"), std::string::npos);
}

}  // namespace
