// The shell's history file: lines added by two processes at once are all kept, in each
// one's order; the file keeps the last lines only, never a repeat of the line before, and
// is left alone when it cannot be read.
#include <gtest/gtest.h>

#if defined(SORCOM_HAVE_TOOL_HISTORY)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "../tools/sorcom/history.h"
#include "support/temp_dir.h"

namespace {

using sorcom::testing::TempDir;
using sorcom_tool::ShellHistory;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(ShellHistoryTest, TwoShellsAtOnceKeepTheLinesOfBoth) {
  TempDir dir;
  const ShellHistory history(dir.File("history"));
  constexpr int kLines = 150;
  std::vector<pid_t> children;
  for (const char* who : {"a", "b"}) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < kLines; ++i) {
        if (!history.Add(std::string("volume ") + who + std::to_string(i)).empty()) _exit(1);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::vector<std::string> lines = history.Lines();
  EXPECT_EQ(lines, Lines(dir.Read("history")));
  for (const char* who : {"a", "b"}) {
    std::vector<std::string> own;
    for (const std::string& line : lines) {
      if (line.rfind(std::string("volume ") + who, 0) == 0) own.push_back(line);
    }
    ASSERT_EQ(own.size(), static_cast<size_t>(kLines)) << who;
    for (int i = 0; i < kLines; ++i)
      EXPECT_EQ(own[static_cast<size_t>(i)], std::string("volume ") + who + std::to_string(i));
  }
}

TEST(ShellHistoryTest, WhatIsKept) {
  struct Case {
    std::string name;
    std::string before;              // the file's contents ("" for none)
    std::vector<std::string> added;  // lines added in turn
    std::vector<std::string> kept;   // the file's lines afterwards
  };
  std::string full;
  std::vector<std::string> last;
  for (size_t i = 0; i < ShellHistory::kKeptLines; ++i) {
    full += "line " + std::to_string(i) + "\n";
    if (i > 0) last.push_back("line " + std::to_string(i));
  }
  last.push_back("newest");
  const std::vector<Case> cases = {
      {"a new file", "", {"volume 3", "synths"}, {"volume 3", "synths"}},
      {"a repeat of the line before",
       "",
       {"synths", "synths", "volume", "synths"},
       {"synths", "volume", "synths"}},
      {"no empty line or line break", "", {"", "a\nb", "ok"}, {"ok"}},
      {"the oldest line goes", full, {"newest"}, last},
      {"blank lines of the file dropped", "one\n\ntwo\n", {"three"}, {"one", "two", "three"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (!c.before.empty()) dir.Write("history", c.before);
    const ShellHistory history(dir.File("history"));
    for (const std::string& line : c.added) EXPECT_EQ(history.Add(line), "");
    EXPECT_EQ(Lines(dir.Read("history")), c.kept);
    EXPECT_EQ(history.Lines(), c.kept);
  }
}

// A file that cannot be read as a history (here a directory) is reported and left alone.
TEST(ShellHistoryTest, AFileThatCannotBeReadIsLeftAlone) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.File("history").c_str(), 0700), 0);
  const ShellHistory history(dir.File("history"));
  EXPECT_NE(history.Add("volume"), "");
  EXPECT_TRUE(history.Lines().empty());
  struct stat st {};
  ASSERT_EQ(::stat(dir.File("history").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
}

}  // namespace
#endif
