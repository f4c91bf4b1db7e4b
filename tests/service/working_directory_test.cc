// The working directory of a thread that runs calls: its own, apart from the process's
// and every other thread's, so relative names of a call are found where its caller is.
#include "service/working_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace sorcom::service {
namespace {

// What a relative name means on this thread: the contents of the file, or "" when it
// cannot be opened.
std::string ReadRelative(const char* name) {
  std::ifstream in(name);
  std::string text;
  std::getline(in, text);
  return text;
}

TEST(WorkingDirectory, EachThreadFindsRelativeNamesInItsOwnDirectory) {
  sorcom::testing::TempDir a, b;
  a.Write("name", "in a");
  b.Write("name", "in b");
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  struct Case {
    const char* what;
    std::string directory;
    std::string expected;
  };
  const Case cases[] = {{"a", a.path(), "in a"},
                        {"b", b.path(), "in b"},
                        {"a directory that is gone", a.File("missing"), ""},
                        {"none yet", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string seen, entered, cwd;
    std::thread([&] {
      ASSERT_TRUE(KeepOwnDirectory());
      EnterDirectory(c.directory);
      entered = CurrentDirectory();
      seen = ReadRelative("name");
      char here[PATH_MAX];
      cwd = getcwd(here, sizeof here) != nullptr ? here : "?";
    }).join();
    EXPECT_EQ(seen, c.expected);
    EXPECT_EQ(entered, c.directory);
    EXPECT_EQ(cwd, c.expected.empty() ? "/" : c.directory);
  }
  char after[PATH_MAX];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(after, before) << "the process's own directory moved";
}

}  // namespace
}  // namespace sorcom::service
