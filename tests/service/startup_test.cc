// Starting the service: it takes none of its starter's descriptors, it waits for its
// first program however short its linger time, many programs starting it at once all
// reach the one that won, and connecting to a listener that takes no one ends in time.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "service/endpoint.h"
#include "support/service_fixture.h"

namespace sorcom::testing {
namespace {

using Lines = std::vector<std::string>;

class ServiceStartup : public ServiceTest {};

// The starter holds a file at a descriptor number far above the first thousand; the
// service it starts has no descriptor of that file.
TEST_F(ServiceStartup, TheServiceInheritsNoDescriptorOfItsStarter) {
  const std::string held = dir_.File("held-by-the-starter");
  { std::ofstream(held) << "x"; }
  ProbeProcess& p = Start(
      {"holdfd=1500," + held, "holdfd=5," + held, "synths", TouchStep("up"), AwaitStep("checked")});
  ASSERT_TRUE(p.WaitFor("touch up"));
  const pid_t service = ServicePid();
  ASSERT_GT(service, 0);
  const std::filesystem::path fds = "/proc/" + std::to_string(service) + "/fd";
  std::vector<std::string> leaked;
  for (const auto& entry : std::filesystem::directory_iterator(fds)) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target == held) leaked.push_back(entry.path().filename().string());
  }
  EXPECT_TRUE(leaked.empty()) << "the service holds the starter's file at " << leaked.front();
  Touch("checked");
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(Results(p),
            (Lines{"holdfd 1500", "holdfd 5", "synths 1", "touch up", "await checked"}));
}

// With no linger at all the service still serves the program that started it, and a
// service started by hand waits for its first program past the moment it is ready.
TEST_F(ServiceStartup, AServiceWithoutLingerServesItsStarter) {
  ProbeProcess& p = Start({"synths", "count"}, {"SORCOMD_LINGER_MS=0"});
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(Results(p), (Lines{"synths 1", "count 1"}));
  ASSERT_TRUE(WaitForNoService());

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const std::string library = SORCOM_LIBRARY_PATH;
  const std::string sorcomd = library.substr(0, library.rfind('/')) + "/sorcomd";
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    setenv("SORCOM_WINDIR", dir_.path().c_str(), 1);
    setenv("XDG_STATE_HOME", dir_.File("state").c_str(), 1);
    const std::string fd = std::to_string(ready[1]);
    execl(sorcomd.c_str(), sorcomd.c_str(), "--socket", socket().c_str(), "--linger-ms", "0",
          "--ready-fd", fd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(child, 0);
  close(ready[1]);
  char byte = 0;
  EXPECT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  // Later than a linger of 0 would allow: the service has not had its first program.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const int fd = service::ConnectToService(socket());
  EXPECT_GE(fd, 0) << "the service ended before its first program came";
  if (fd >= 0) close(fd);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// Twenty programs make their first call at once with no service running: each starts
// one, one service wins the socket, the others give way, and every program's first call
// reaches the winner.
TEST_F(ServiceStartup, ProgramsStartingTheServiceAtOnceAllReachOne) {
  constexpr int kPrograms = 20;
  std::vector<ProbeProcess*> programs;
  for (int i = 0; i < kPrograms; ++i) {
    programs.push_back(&Start(
        {AwaitStep("go"), "synths", TouchStep("done" + std::to_string(i)), AwaitStep("leave")}));
  }
  Touch("go");
  for (int i = 0; i < kPrograms; ++i) {
    SCOPED_TRACE("program " + std::to_string(i));
    EXPECT_TRUE(programs[i]->WaitFor("touch done"));
  }
  const pid_t service = ServicePid();
  EXPECT_GT(service, 0);
  Touch("leave");
  for (int i = 0; i < kPrograms; ++i) {
    SCOPED_TRACE("program " + std::to_string(i));
    EXPECT_EQ(programs[i]->Wait(), 0);
    EXPECT_EQ(Results(*programs[i]),
              (Lines{"await go", "synths 1", "touch done" + std::to_string(i), "await leave"}));
  }
}

// A socket directory that is not the user's private one is refused, and the program is
// told why once, through its message box handler; its exports answer their failures.
TEST_F(ServiceStartup, ARefusedSocketDirectoryIsToldOnce) {
  struct Case {
    const char* what;
    std::string dir;
    mode_t mode;  // 0: a plain file stands where the directory should be
    const char* why;
  };
  const std::vector<Case> cases = {
      {"open to others", dir_.File("open"), 0755, "mode 0700"},
      {"not a directory", dir_.File("file"), 0, "is not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.mode != 0) {
      ASSERT_EQ(mkdir(c.dir.c_str(), c.mode), 0);
      ASSERT_EQ(chmod(c.dir.c_str(), c.mode), 0);
    } else {
      std::ofstream(c.dir) << "x";
    }
    ProbeProcess& p = Start({"boxes", "synths", "count", "boxes", "boxtext"},
                            {"SORCOM_SERVICE=" + c.dir + "/sorcomd.socket"});
    EXPECT_EQ(p.Wait(), 0);
    const Lines lines = Results(p);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "boxes 1");
    EXPECT_EQ(lines[1], "synths 0");
    EXPECT_EQ(lines[2], "count 0");
    EXPECT_EQ(lines[3], "boxes 1");
    EXPECT_NE(lines[4].find(c.why), std::string::npos) << lines[4];
    EXPECT_NE(lines[4].find(c.dir), std::string::npos) << lines[4];
  }
}

// A listener that accepts no one and whose queue is full: connecting gives up at its
// bound instead of waiting for room.
TEST_F(ServiceStartup, ConnectingToAListenerThatTakesNoOneEnds) {
  const std::string path = dir_.File("full.socket");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  // Fill the queue: connections that the listener never accepts.
  std::vector<int> queued;
  for (int i = 0; i < 8; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      break;
    }
    queued.push_back(fd);
  }
  // On a thread of its own, left behind if it hangs, so the test still ends.
  auto result = std::make_shared<std::promise<int>>();
  std::future<int> attempt = result->get_future();
  std::thread([result, path] { result->set_value(service::ConnectToService(path, 200)); }).detach();
  // The guard only keeps a broken bound from hanging the suite.
  ASSERT_EQ(attempt.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "connecting waited without a bound";
  const int fd = attempt.get();
  EXPECT_LT(fd, 0);
  if (fd >= 0) close(fd);
  for (int q : queued) close(q);
  close(listener);
}

}  // namespace
}  // namespace sorcom::testing
