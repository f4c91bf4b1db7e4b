// Completion: the candidates the tool gives for a partly typed command line, the bash and
// zsh scripts checked against the command tree as the help pages show it (every command
// of every page, every option), the scripts in real interactive shells, and the shell's
// own completion and history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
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

using WordSet = std::set<std::string>;

const std::string kScripts = std::string(SORCOM_TEST_SOURCE_DIR) + "/../tools/sorcom/completion/";

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// The candidate words of `sorcom __complete` output (":files" kept as it is).
WordSet CandidateWords(const std::string& out) {
  WordSet words;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) words.insert(line.substr(0, line.find('\t')));
  return words;
}

class Completion : public SorcomTool {
 protected:
  WordSet Candidates(std::vector<std::string> typed, const std::string& current) const {
    std::vector<std::string> args = {"__complete", "--"};
    args.insert(args.end(), typed.begin(), typed.end());
    args.push_back(current);
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    return CandidateWords(r.out);
  }

  // What a help page lists: its commands, and the long options of its option sections.
  struct Page {
    WordSet commands, options;
  };
  Page ReadPage(const std::vector<std::string>& path) const {
    std::vector<std::string> args = {"help"};
    args.insert(args.end(), path.begin(), path.end());
    const ProcessResult r = Run(args);
    EXPECT_EQ(r.status, 0) << Joined(path);
    Page page;
    std::string section;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == ':' && line[0] != ' ') {
        section = line;
        continue;
      }
      if (line.size() < 3 || line.rfind("  ", 0) != 0 || line[2] == ' ') continue;
      std::istringstream entry(line);
      std::string word;
      entry >> word;
      if (section == "Commands:") page.commands.insert(word);
      if (section.find("ptions") == std::string::npos) continue;
      // "-s, --synth N": the names up to the first without a comma.
      for (bool more = true; more; more = word.back() == ',' && static_cast<bool>(entry >> word)) {
        if (word.rfind("--", 0) == 0) page.options.insert(word.substr(0, word.find(',')));
      }
    }
    return page;
  }

  // Every command path of the tree, as the help pages list them.
  void CollectPaths(const std::vector<std::string>& path,
                    std::vector<std::pair<std::vector<std::string>, Page>>& out) const {
    const Page page = ReadPage(path);
    out.emplace_back(path, page);
    for (const std::string& sub : page.commands) {
      if (path.empty() && sub == "help") continue;  // its words are command names
      std::vector<std::string> deeper = path;
      deeper.push_back(sub);
      CollectPaths(deeper, out);
    }
  }

  ProcessPlan ShellSpec(std::vector<std::string> argv, const std::string& input) const {
    ProcessPlan plan = Plan({}, input);
    plan.argv = std::move(argv);
    plan.env["PATH"] = std::filesystem::path(SORCOM_TOOL_PATH).parent_path().string() + ":" +
                       std::string(getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin");
    return plan;
  }
};

TEST_F(Completion, TheWordBeingTypedIsCompletedFromTheCommandTree) {
  struct Case {
    std::vector<std::string> typed;
    std::string current;
    WordSet expected;
  };
  WordSet synths = {"0", "1", "2", "3"};
  WordSet channels_from_one = {"1", "10", "11", "12", "13", "14", "15", "16"};
  const std::vector<Case> cases = {
      {{}, "vol", {"volume"}},
      {{}, "prog", {"program", "program-change", "programs"}},
      {{"programs"}, "", {"list", "show", "delete", "insert", "export", "fetch", "store"}},
      {{"keymaps"}, "f", {"fetch", "free"}},
      {{"programs"}, "fr", {}},
      {{"-s"}, "", synths},
      {{"--json", "--synth"}, "", synths},
      {{"tuning", "-c"}, "1", channels_from_one},
      {{"tuning", "--channel"}, "a", {"all"}},
      {{"audition", "rechannel"}, "o", {"off"}},
      {{"daughterboard", "fx"}, "", {"0", "1", "2", "3", "4", "5", "6", "7", "8"}},
      {{"bank", "save", "-o"}, "", {":files"}},
      {{"sample", "load"}, "", {":files"}},
      {{"sample", "load", "x.wav", "--drum"}, "", {}},
      {{"shell"}, "", {":files"}},
      {{"--state"}, "", {":files"}},
      {{"help"}, "sy", {"synth", "synths", "syx"}},
      {{"help", "programs"}, "d", {"delete"}},
      {{"programs", "delete"}, "--s", {"--scratch", "--synth", "--state"}},
      {{"programs", "delete", "3", "4"}, "--j", {"--json"}},
      {{"volume"},
       "--",
       {"--help", "--synth", "--json", "--quiet", "--yes", "--no", "--scratch", "--state",
        "--fresh", "--pace", "--version"}},
      {{"nothing"}, "", {}},
      {{"bank", "database"}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.typed) + " [" + c.current + "]");
    EXPECT_EQ(Candidates(c.typed, c.current), c.expected);
  }
}

// The installed scripts, run the way bash and zsh run them, offer exactly the commands
// and the options every help page lists, for every command of the tree.
TEST_F(Completion, TheBashAndZshScriptsOfferWhatEveryHelpPageLists) {
  std::vector<std::pair<std::vector<std::string>, Page>> paths;
  CollectPaths({}, paths);
  const auto reached = [&paths](const std::vector<std::string>& path) {
    return std::any_of(paths.begin(), paths.end(), [&](const auto& p) { return p.first == path; });
  };
  ASSERT_TRUE(reached({"daughterboard", "reverb", "level"})) << "the help pages read down the tree";
  // One request a line: the words typed after "sorcom", then the word being typed.
  std::string requests;
  for (const auto& [path, page] : paths) {
    requests += Joined(path) + "|\n";
    requests += Joined(path) + "|--\n";
  }
  dir_.Write("requests", requests);
  const std::string bash_driver =
      "source " + kScripts +
      "sorcom.bash\n"
      "while IFS='|' read -r typed cur; do\n"
      "  read -ra COMP_WORDS <<< \"sorcom $typed\"; COMP_WORDS+=(\"$cur\")\n"
      "  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 )); _sorcom\n"
      "  printf '%s\\n' \"${COMPREPLY[@]}\"; echo '--end--'\n"
      "done < " +
      dir_.File("requests") + "\n";
  // zsh's completion builtins are stood in for by functions that print what they get.
  const std::string zsh_driver =
      "compopt() { :; }; _files() { print -r -- ':files' }\n"
      "_describe() { local w; for w in ${(P)4}; do print -r -- \"${w%%:*}\"; done }\n"
      "source_sorcom() { source " +
      kScripts +
      "_sorcom }\n"
      "while IFS='|' read -r typed cur; do\n"
      "  words=(sorcom ${=typed} \"$cur\"); CURRENT=${#words}; source_sorcom\n"
      "  print -r -- '--end--'\n"
      "done < " +
      dir_.File("requests") + "\n";
  for (const auto& [shell, driver] :
       {std::pair{"bash", bash_driver}, std::pair{"zsh", zsh_driver}}) {
    SCOPED_TRACE(shell);
    const std::string program = std::string(shell) == "bash" ? "/bin/bash" : "/usr/bin/zsh";
    const ProcessResult r = RunProcess(ShellSpec({program, "-f", "-c", driver}, ""));
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    for (const auto& [path, page] : paths) {
      for (const bool options : {false, true}) {
        SCOPED_TRACE(Joined(path) + (options ? " --" : ""));
        WordSet offered;
        for (std::string line; std::getline(in, line) && line != "--end--";) {
          if (!line.empty()) offered.insert(line);
        }
        const WordSet& listed = options ? page.options : page.commands;
        if (options) {
          EXPECT_EQ(offered, listed);
        } else {
          // A command's arguments may add values or file names to its commands.
          for (const std::string& c : listed) EXPECT_EQ(offered.count(c), 1u) << c;
        }
      }
    }
  }
}

// In an interactive bash and zsh, Tab completes through the scripts as installed.
TEST_F(Completion, TabCompletesInInteractiveBashAndZsh) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> shells = {
      {{"/bin/bash", "--norc", "--noprofile", "-i"}, "source " + kScripts + "sorcom.bash"},
      {{"/usr/bin/zsh", "-f", "-i"},
       "fpath=(" + kScripts + " $fpath); autoload -Uz compinit; compinit -u -D"},
  };
  for (const auto& [argv, setup] : shells) {
    SCOPED_TRACE(argv[0]);
    ProcessPlan plan = ShellSpec(argv, "");
    plan.guard_seconds = 30;
    const ProcessResult r = RunOnTerminal(plan, {{"", "PS1='ready> '; " + setup + "\r"},
                                                 {"ready> ", "sorcom --js\tvolu\t42\r"},
                                                 {"\"volume\":42}", "exit\r"}});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(Lines(r.out).find("{\"synth\":0,\"volume\":42}"), std::string::npos) << r.out;
  }
}

// The shell's prompt completes with Tab and keeps its lines for the next run.
TEST_F(Completion, TheShellCompletesAndRemembersItsLines) {
  const std::string wav = CopyWav("kick-unique.wav");
  ProcessPlan plan = Plan({"shell"});
  plan.terminal_echo = true;  // the line editor edits only then
  const ProcessResult first =
      RunOnTerminal(plan, {{"sorcom> ", "volu\t51\r"},
                           {"sorcom> ", "tuning -c 1\t\r"},
                           {"sorcom> ", "sample check " + dir_.File("kick-u") + "\t\r"},
                           {"sorcom> ", "quit\r"}});
  EXPECT_EQ(first.status, 0) << first.out;
  const std::string out = Lines(first.out);
  EXPECT_NE(out.find("volume  51"), std::string::npos) << out;
  EXPECT_NE(out.find("channel  cents"), std::string::npos) << out;
  EXPECT_NE(out.find("downloadable  yes"), std::string::npos) << "the file name completed: " << out;
  const std::string history = dir_.Read("state/sorcom/history");
  EXPECT_EQ(history, "volume 51\ntuning -c 1\nsample check " + wav + "\nquit\n")
      << "what was typed, as completed";
  // The next shell steps back through them with the up arrow.
  plan = Plan({"--json", "shell"});
  plan.terminal_echo = true;
  const ProcessResult second =
      RunOnTerminal(plan, {{"sorcom> ", "\x1b[A\x1b[A\x1b[A\x1b[A\r"}, {"sorcom> ", "quit\r"}});
  EXPECT_NE(Lines(second.out).find("{\"synth\":0,\"volume\":51}"), std::string::npos) << second.out;
}

}  // namespace
