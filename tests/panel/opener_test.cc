// The browser is opened through a file only the user can read; the opener's command line
// holds its path, never the token, and the opener never stays a zombie.
#include "opener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/fresh_library.h"
#include "support/temp_dir.h"

namespace sorcom_panel {
namespace {

const std::string kUrl = "http://127.0.0.1:4711/#token=0123456789abcdef0123456789abcdef";

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The state letter of process `pid` in /proc ('\0' when it is gone).
char ProcessState(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return '\0';
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

TEST(PanelOpener, TheFileIsPrivateRedirectsAndGoesWithThePanel) {
  sorcom::testing::TempDir dir;
  const struct {
    const char* what;
    bool runtime;  // XDG_RUNTIME_DIR set
  } cases[] = {{"in the runtime directory", true}, {"without one, in the state directory", false}};
  for (const auto& c : cases) {
    const std::string runtime = dir.File(std::string("run-") + (c.runtime ? "yes" : "no"));
    mkdir(runtime.c_str(), 0700);
    sorcom::testing::ScopedEnv env("XDG_RUNTIME_DIR", c.runtime ? runtime : "relative/ignored");
    std::string path;
    {
      Opener opener(dir.path());
      path = opener.WriteFile(kUrl, 4711);
      EXPECT_EQ(path.rfind((c.runtime ? runtime + "/sorcom/" : dir.path() + "/panel-open/"), 0), 0u)
          << c.what << ": " << path;
      EXPECT_EQ(path.find("0123456789abcdef"), std::string::npos) << c.what;
      struct stat st {};
      ASSERT_EQ(stat(path.c_str(), &st), 0) << c.what;
      EXPECT_EQ(st.st_mode & 0777, 0600u) << c.what;
      struct stat parent {};
      ASSERT_EQ(stat(path.substr(0, path.rfind('/')).c_str(), &parent), 0);
      EXPECT_EQ(parent.st_mode & 077, 0u) << c.what;
      const std::string page = Read(path);
      EXPECT_NE(page.find("content=\"0;url=" + kUrl + "\""), std::string::npos) << page;
    }
    EXPECT_NE(access(path.c_str(), F_OK), 0) << c.what << ": the file stayed";
  }
}

TEST(PanelOpener, TheAddressIsEscapedInThePage) {
  const std::string page = RedirectPage("http://127.0.0.1:1/#token=\"><script>x</script>");
  EXPECT_EQ(page.find("<script>"), std::string::npos);
  EXPECT_NE(page.find("&quot;&gt;&lt;script&gt;"), std::string::npos);
}

TEST(PanelOpener, TheOpenerGetsThePathAndIsWaitedFor) {
  sorcom::testing::TempDir dir;
  sorcom::testing::ScopedEnv env("XDG_RUNTIME_DIR", dir.path());
  // A stand-in for xdg-open that writes down its command line.
  const std::string fake = dir.File("fake-open");
  std::ofstream(fake) << "#!/bin/sh\necho \"$@\" > " << dir.File("argv") << "\n";
  chmod(fake.c_str(), 0700);
  Opener opener(dir.path());
  const std::string path = opener.WriteFile(kUrl, 4711);
  ASSERT_TRUE(opener.Open(fake));
  const int pid = opener.child();
  ASSERT_GT(pid, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ProcessState(pid) != '\0' && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ProcessState(pid), '\0') << "the opener is still there (a zombie?)";
  EXPECT_EQ(Read(dir.File("argv")), path + "\n");
  Opener missing(dir.path());
  missing.WriteFile(kUrl, 4712);
  EXPECT_FALSE(missing.Open("/nonexistent/xdg-open"));
}

}  // namespace
}  // namespace sorcom_panel
