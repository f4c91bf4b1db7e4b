// The working directory of a call: each call runs in its caller's directory, and the
// thread that served it stays there afterwards, so the next call from that directory
// needs no change of directory.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "support/service_fixture.h"

namespace sorcom::testing {
namespace {

namespace fs = std::filesystem;

class CallDirectory : public ServiceTest {};

// The working directories of the service's threads.
std::vector<std::string> ThreadDirectories(pid_t pid) {
  std::vector<std::string> dirs;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    const fs::path cwd = fs::read_symlink(task.path() / "cwd", ec);
    if (!ec) dirs.push_back(cwd.string());
  }
  return dirs;
}

bool AppearsSoon(const std::string& path) {
  for (int i = 0; i < 1000 && !fs::exists(path); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return fs::exists(path);
}

// The last call before the look is a bank query, which carries no directory: it leaves
// the thread where the call before it put it.
TEST_F(CallDirectory, TheServingThreadStaysInTheCallersDirectoryAfterTheCall) {
  ProbeProcess& probe =
      Start({"synths", "reverb=5", "programs", TouchStep("called"), AwaitStep("looked"), "reverb"});
  ASSERT_TRUE(AppearsSoon(dir_.File("called")));
  std::error_code ec;
  const std::string caller =
      fs::read_symlink("/proc/" + std::to_string(probe.pid()) + "/cwd", ec).string();
  ASSERT_FALSE(ec);
  ASSERT_NE(caller, "/");
  const pid_t service = ServicePid();
  ASSERT_NE(service, 0);
  const std::vector<std::string> dirs = ThreadDirectories(service);
  // The call is over; a thread that went back to "/" after it would change directory
  // twice on every call.
  EXPECT_NE(std::find(dirs.begin(), dirs.end(), caller), dirs.end())
      << "caller in " << caller << "; no thread of the service is there";
  Touch("looked");
  EXPECT_EQ(probe.Wait(), 0);
  const std::vector<std::string> results = Results(probe);
  ASSERT_EQ(results.size(), 6u);
  EXPECT_EQ(results[2].rfind("programs ", 0), 0u);
  EXPECT_EQ(results[5], "reverb 5");
}

}  // namespace
}  // namespace sorcom::testing
