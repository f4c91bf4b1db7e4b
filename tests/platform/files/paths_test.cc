// Directories from the environment, path splitting and joining, Windows-style stored
// paths, and the lookup of files without regard to case.
#include "platform/files/paths.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace sorcom {
namespace {

// Sets or clears environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  // Undoes the changes in reverse, so that a name set twice ends with the value it had before the
  // first Set.
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Apply(it->first, it->second);
  }
  void Set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    // The old value is copied, because the pointer from getenv may become invalid once the
    // variable is changed. A variable that did not exist is saved as nullopt and is unset again
    // later.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    Apply(name, value);
  }

 private:
  // An empty optional unsets the variable, while an empty string sets it to nothing. The tests
  // need both states.
  static void Apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(PathsTest, WindowsDirectoryFollowsTheEnvironment) {
  struct Case {
    std::optional<std::string> windir, xdg, home;
    std::string expected;
  };
  // SORCOM_WINDIR comes first and is used as it is, less a trailing slash. Next is XDG_CONFIG_HOME
  // with /sorcom added, provided it is an absolute path, then HOME with /.config/sorcom. An empty
  // variable counts as unset, and with none usable the result is empty.
  const Case cases[] = {
      {"/srv/win", "/x", "/h", "/srv/win"},
      {"/srv/win/", std::nullopt, std::nullopt, "/srv/win"},
      {"", "/x/cfg", "/h", "/x/cfg/sorcom"},
      {std::nullopt, "/x/cfg/", "/h", "/x/cfg/sorcom"},
      {std::nullopt, "", "/home/u", "/home/u/.config/sorcom"},
      {std::nullopt, "relative", "/home/u", "/home/u/.config/sorcom"},
      {std::nullopt, std::nullopt, "", ""},
      {std::nullopt, std::nullopt, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    // Declared inside the loop, so the environment is restored before the next case.
    ScopedEnv env;
    env.Set("SORCOM_WINDIR", c.windir);
    env.Set("XDG_CONFIG_HOME", c.xdg);
    env.Set("HOME", c.home);
    EXPECT_EQ(WindowsDirectory(), c.expected);
  }
}

TEST(PathsTest, ModuleDirectoryIsOverriddenOrTheLoadedModule) {
  {
    ScopedEnv env;
    env.Set("SORCOM_MODULE_DIR", "/opt/sorcom/lib/");
    EXPECT_EQ(ModuleDirectory(), "/opt/sorcom/lib");
  }
  ScopedEnv env;
  // An empty override counts as none, so the directory comes from the loaded module.
  env.Set("SORCOM_MODULE_DIR", "");
  // The code under test is linked into this program, so its module is the test binary.
  char exe[PATH_MAX];
  // readlink does not terminate its result, so one byte is held back for the zero added below.
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  EXPECT_EQ(ModuleDirectory(), std::filesystem::path(exe).parent_path().string());
}

TEST(PathsTest, SplitLastAndJoin) {
  EXPECT_EQ(SplitPath("C:\\SND\\piano.wav"), (std::vector<std::string>{"C:", "SND", "piano.wav"}));
  EXPECT_EQ(SplitPath("/a//b\\c/"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(SplitPath("").empty());

  struct Case {
    const char* path;
    const char* last;
  };
  for (const Case& c : {Case{"C:\\SND\\piano.wav", "piano.wav"}, Case{"a/b\\c.wav", "c.wav"},
                        Case{"plain.wav", "plain.wav"}, Case{"dir/", ""}, Case{"", ""}}) {
    EXPECT_EQ(LastPathComponent(c.path), c.last) << c.path;
  }

  EXPECT_EQ(JoinPath("/etc", "sorcom.ini"), "/etc/sorcom.ini");
  EXPECT_EQ(JoinPath("/etc/", "sorcom.ini"), "/etc/sorcom.ini");
  EXPECT_EQ(JoinPath("C:\\", "sorcom.ini"), "C:\\sorcom.ini");
  EXPECT_EQ(JoinPath("", "sorcom.ini"), "sorcom.ini");
}

TEST(PathsTest, ToHostPathDropsDriveAndTurnsBackslashes) {
  struct Case {
    const char* stored;
    const char* host;
  };
  for (const Case& c :
       {Case{"C:\\SND\\piano.wav", "/SND/piano.wav"}, Case{"sub\\x.wav", "sub/x.wav"},
        Case{"d:x.wav", "x.wav"}, Case{"/already/host", "/already/host"}, Case{"1:\\x", "1:/x"},
        Case{"C", "C"}, Case{"", ""}}) {
    EXPECT_EQ(ToHostPath(c.stored), c.host) << c.stored;
  }
}

class ResolvePathTest : public ::testing::Test {
 protected:
  // The same file name exists at two levels, so a match in the wrong directory gives a different
  // path.
  void SetUp() override {
    std::filesystem::create_directory(dir_ + "/Sub");
    std::filesystem::create_directory(dir_ + "/Sub/Deeper.WAV");  // a directory, not a file
    Touch(dir_ + "/Piano.WAV");
    Touch(dir_ + "/Sub/Piano.WAV");
  }

  static void Touch(const std::string& path) { std::ofstream(path) << "x"; }

  // Must stay ahead of dir_, which is initialised from it.
  testing::TempDir temp_;
  const std::string dir_ = temp_.path();
};

TEST_F(ResolvePathTest, FindsFilesWithoutRegardToCase) {
  struct Case {
    std::string asked;
    std::string found;
  };
  const Case cases[] = {
      {dir_ + "/Piano.WAV", dir_ + "/Piano.WAV"},
      {dir_ + "/piano.wav", dir_ + "/Piano.WAV"},
      {dir_ + "\\SUB\\piano.wav", dir_ + "/Sub/Piano.WAV"},
      {"C:" + dir_ + "\\sub\\PIANO.wav", dir_ + "/Sub/Piano.WAV"},
      {dir_ + "/sub/./piano.wav", dir_ + "/Sub/./Piano.WAV"},
      {dir_ + "/forte.wav", ""},
      {dir_ + "/Sub", ""},             // a directory is not a file
      {dir_ + "/sub/deeper.wav", ""},  // nor when matched without case
      {dir_ + "/piano.wav/x", ""},     // a file cannot hold others
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveExistingPath(c.asked), c.found) << c.asked;
  }
}

TEST_F(ResolvePathTest, PrefersTheByteOrderFirstOfSeveralSpellings) {
  // Three spellings now exist and none equals the one asked for. In byte order capitals come
  // before small letters, so PIANO.wav precedes Piano.WAV, which precedes piano.WAV.
  Touch(dir_ + "/piano.WAV");
  Touch(dir_ + "/PIANO.wav");
  EXPECT_EQ(ResolveExistingPath(dir_ + "/Piano.wav"), dir_ + "/PIANO.wav");
}

TEST_F(ResolvePathTest, RemoveFileDeletesTheFileFoundWithoutCase) {
  EXPECT_TRUE(RemoveFile(dir_ + "\\sub\\PIANO.WAV"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/Sub/Piano.WAV"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/Piano.WAV"));
  // The file in Sub is gone by now, and the one of the same name a level up must not be taken
  // instead.
  EXPECT_FALSE(RemoveFile(dir_ + "/Sub/Piano.WAV"));
  EXPECT_FALSE(RemoveFile(dir_ + "/Sub"));
}

}  // namespace
}  // namespace sorcom
