// The tool's help and its usage errors, as people read them: every page says what a
// command takes and which global options it accepts, `sorcom help` is `--help`, and a
// mistake is told in the tool's own words with what was probably meant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/sorcom_tool_fixture.h"

namespace {

using sorcom::testing::ProcessResult;
using sorcom::testing::SorcomTool;

std::string Words(const std::vector<std::string>& args) {
  std::string name;
  for (const auto& a : args) name += a + " ";
  return name;
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// Each mistake: exit 2 and exactly this one line.
TEST_F(SorcomTool, UsageErrorsSayWhatWasMeantInTheToolsOwnWords) {
  struct Mistake {
    std::vector<std::string> args;
    std::string line;
  };
  const std::vector<Mistake> mistakes = {
      {{"programs", "lst"},
       "unknown command 'lst'; did you mean 'list'? (see sorcom programs --help)"},
      {{"-q", "programs", "lst"},
       "unknown command 'lst'; did you mean 'list'? (see sorcom programs --help)"},
      {{"programz"},
       "unknown command 'programz'; did you mean one of 'programs', 'program'? (see sorcom "
       "--help)"},
      {{"sampel", "info", "3"},
       "unknown command 'sampel'; did you mean 'sample'? (see sorcom --help)"},
      {{"reset"}, "unknown command 'reset'; did you mean 'synth reset'? (see sorcom --help)"},
      {{"frobnicate"}, "unknown command 'frobnicate' (see sorcom --help)"},
      {{"--jsn", "synths"},
       "unknown option '--jsn'; did you mean '--json'? (see sorcom synths --help)"},
      {{"bank", "save", "--outptu", "x"},
       "unknown option '--outptu'; did you mean '--output'? (see sorcom bank save --help)"},
      {{"sample", "send", "x.wav", "-n"},
       "-n/--number needs a value (N) (see sorcom sample send --help)"},
      {{"sample", "send", "x.wav"}, "missing -n/--number N (see sorcom sample send --help)"},
      {{"programs", "delete"}, "missing N (see sorcom programs delete --help)"},
      {{"reverb"}, "'reverb' needs one of its commands: level, preset (see sorcom reverb --help)"},
      {{}, "give a command (see sorcom --help)"},
      {{"volume", "1", "2"}, "unexpected argument '2' (see sorcom volume --help)"},
      {{"volume", "loud"},
       "LEVEL: must be a number from 0 to 127, not 'loud' (see sorcom volume --help)"},
      {{"-s", "9", "volume"},
       "--synth: must be a number from 0 to 3, not '9' (see sorcom volume --help)"},
      {{"--yes", "--no", "synths"},
       "--yes and --no cannot be given together (see sorcom synths --help)"},
      {{"bank", "copy", "--to-scratch", "--to-synth"},
       "--to-scratch and --to-synth cannot be given together (see sorcom bank copy --help)"},
      {{"help", "programs", "lst"},
       "unknown command 'lst'; did you mean 'list'? (see sorcom help programs)"},
      {{"help", "nothing"}, "unknown command 'nothing' (see sorcom help)"},
  };
  for (const Mistake& m : mistakes) {
    SCOPED_TRACE(Words(m.args));
    const ProcessResult r = Run(m.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "sorcom: " + m.line + "\n");
  }
}

// `sorcom help WORDS` prints the page `sorcom WORDS --help` prints; every page below the
// top lists the global options it accepts and the values its options take, and the footer
// is the top page's alone.
TEST_F(SorcomTool, HelpPagesListWhatACommandTakesAndTheGlobalOptions) {
  const std::vector<std::vector<std::string>> paths = {
      {}, {"programs"}, {"programs", "delete"}, {"sample", "send"}, {"bank", "save"}, {"tuning"}};
  for (const std::vector<std::string>& path : paths) {
    SCOPED_TRACE(Words(path));
    std::vector<std::string> asked = {"help"};
    asked.insert(asked.end(), path.begin(), path.end());
    std::vector<std::string> flag = path;
    flag.push_back("--help");
    const ProcessResult help = Run(asked);
    const ProcessResult dashes = Run(flag);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(dashes.status, 0);
    EXPECT_EQ(help.out, dashes.out);
    EXPECT_EQ(help.err, "");
    const std::string& page = help.out;
    std::string usage = "Usage: sorcom";
    for (const std::string& word : path) usage += " " + word;
    EXPECT_NE(page.find(usage + " "), std::string::npos) << page;
    for (const char* parser : {"INT", "TEXT", " in [", "SUBCOMMAND", "Print this help"})
      EXPECT_EQ(page.find(parser), std::string::npos) << parser << " in:\n" << page;
    const bool top = path.empty();
    EXPECT_EQ(Count(page, "Exit status: 0 success"), top ? 1u : 0u) << page;
    for (const char* global : {"-s, --synth N", "--json", "-q, --quiet", "-y, --yes", "--no ",
                               "--state FILE", "--pace", "--fresh"}) {
      EXPECT_EQ(Count(page, global), 1u) << global << " in:\n" << page;
    }
    EXPECT_EQ(page.find("\nGlobal options") != std::string::npos, !top) << page;
  }
  const std::vector<std::pair<std::vector<std::string>, std::string>> options = {
      {{"sample", "send"}, "  -n, --number N "},  {{"sample", "send"}, "  -k, --root-key KEY "},
      {{"bank", "save"}, "  -o, --output FILE "}, {{"tuning"}, "  -c, --channel CH "},
      {{"sample", "load"}, "  --drum NOTE "},     {{"programs", "delete"}, "  N... "},
  };
  for (const auto& [path, line] : options) {
    std::vector<std::string> asked = {"help"};
    asked.insert(asked.end(), path.begin(), path.end());
    EXPECT_NE(Run(asked).out.find(line), std::string::npos) << line;
  }
}

// The shell knows `help COMMAND` too, with the shell's own global options.
TEST_F(SorcomTool, TheShellShowsACommandsHelp) {
  const ProcessResult r = Run({"shell"}, "help volume\nvolume --help\n");
  EXPECT_EQ(r.status, 0) << r.err;
  const size_t half = r.out.size() / 2;
  EXPECT_EQ(r.out.substr(0, half), r.out.substr(half));
  EXPECT_NE(r.out.find("Usage: sorcom volume [OPTIONS] [LEVEL]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--json"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("--state"), std::string::npos) << "not an option inside the shell";
}

}  // namespace
