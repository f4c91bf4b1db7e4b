// The tool's help and its usage errors, as people read them: every page says what a
// command takes and which global options it accepts, `sorcom help` is `--help`, and a
// mistake is told in the tool's own words with what was probably meant.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tools/sorcom_tool_fixture.h"

namespace {

using sorcom::testing::ProcessPlan;
using sorcom::testing::ProcessResult;
using sorcom::testing::RunProcess;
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
      {{"panel", "--port", "70000"},
       "--port: must be a number from 0 to 65535, not '70000' (see sorcom panel --help)"},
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

namespace {

// A name as roff writes it: its dashes escaped.
std::string Escaped(const std::string& name) {
  std::string out;
  for (const char c : name) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// The option labels a help text lists ("-s, --synth N", "--port N"): each entry line's
// text up to the gap before its description.
std::vector<std::string> OptionLabels(const std::string& help) {
  std::vector<std::string> labels;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  -", 0) != 0) continue;
    const size_t gap = line.find("  ", 2);
    labels.push_back(line.substr(2, gap == std::string::npos ? std::string::npos : gap - 2));
  }
  return labels;
}

// The three manual pages: dated and versioned, each option with its value as the
// program's help gives it, the other pages under SEE ALSO, and roff that groff takes
// without a warning.
TEST_F(SorcomTool, TheManualPagesOfTheThreeProgramsComeFromTheirHelp) {
  const std::string version = Run({"--version"}).out;  // "sorcom 1.2.3\n"
  ASSERT_EQ(version.rfind("sorcom ", 0), 0u) << version;
  const std::string sorcomd =
      std::filesystem::path(SORCOM_LIBRARY_PATH).parent_path().string() + "/sorcomd";
  struct Program {
    std::string name;
    std::vector<std::string> help;  // the command that prints its help
    std::vector<std::string> others;
  };
  const std::vector<Program> programs = {
      {"sorcom", {SORCOM_TOOL_PATH, "--help"}, {"sorcomd", "sorcom-synth"}},
      {"sorcomd", {sorcomd, "--help"}, {"sorcom", "sorcom-synth"}},
      {"sorcom-synth", {SORCOM_SYNTH_PATH, "--help"}, {"sorcom", "sorcomd"}},
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    const ProcessResult page = Run({"--man-page", p.name, "2024-05-06"});
    ASSERT_EQ(page.status, 0);
    std::string upper = p.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(page.out.substr(0, page.out.find('\n') + 1),
              ".TH " + upper + " 1 \"2024-05-06\" \"" + version.substr(0, version.size() - 1) +
                  "\" \"User Commands\"\n");
    const size_t see_also = page.out.find(".SH SEE ALSO\n");
    ASSERT_NE(see_also, std::string::npos);
    for (const std::string& other : p.others) {
      EXPECT_NE(page.out.find(".BR " + Escaped(other) + " (1)", see_also), std::string::npos)
          << other;
    }
    dir_.Write(p.name + ".1", page.out);
    const ProcessResult warnings = RunProcess(ProcessPlan{
        {"/usr/bin/groff", "-man", "-Tascii", "-ww", "-z", dir_.File(p.name + ".1")}, {}, ""});
    EXPECT_EQ(warnings.status, 0);
    EXPECT_EQ(warnings.err, "");
    const ProcessResult text =
        RunProcess(ProcessPlan{{"/usr/bin/groff", "-man", "-Tascii", "-P-c", "-P-b", "-P-u", "-P-o",
                                dir_.File(p.name + ".1")},
                               {{"MANWIDTH", "200"}},
                               ""});
    const ProcessResult help = RunProcess(ProcessPlan{p.help, {}, ""});
    ASSERT_EQ(help.status, 0) << help.err;
    const std::vector<std::string> labels = OptionLabels(help.out);
    ASSERT_FALSE(labels.empty()) << help.out;
    for (const std::string& label : labels)
      EXPECT_NE(text.out.find(label), std::string::npos) << label << " in:\n" << text.out;
  }
  EXPECT_EQ(Run({"--man-page", "nothing"}).status, 2);
}

}  // namespace
