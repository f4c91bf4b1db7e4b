// How a service begins and ends beside others: a socket unit hands it its socket, a second
// one for a socket that has one ends with a message and leaves it to the first, a stale
// socket or lock file is taken over, and a service killed in the middle of its saves
// leaves a state file the next one loads whole.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/service_fixture.h"

namespace sorcom::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr const char* kSocketActivate = "/usr/bin/systemd-socket-activate";

class ServiceLifetime : public ServiceTest {
 protected:
  bool AppearsSoon(const std::string& path) {
    for (int i = 0; i < 500 && !fs::exists(path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(path);
  }
  // A listening socket bound at `path`.
  static int Listener(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 8) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }
};

// systemd-socket-activate listens as a socket unit would and starts the service on the
// first connection, handing it the socket (LISTEN_FDS): the service serves it, says it
// was started so, and ends when asked, leaving the socket to the unit.
TEST_F(ServiceLifetime, ASocketUnitStartsTheServiceOnItsSocket) {
  if (access(kSocketActivate, X_OK) != 0) GTEST_SKIP() << "systemd-socket-activate is missing";
  ProbeProcess& unit = StartProgram({kSocketActivate, "-l", socket(), "-E", "XDG_STATE_HOME", "-E",
                                     "SORCOM_WINDIR", "-E", "SORCOMD_LINGER_MS", ServiceProgram()});
  ASSERT_TRUE(AppearsSoon(socket()));
  ProbeProcess& p = Start({"synths", "count", "service", "stop"});
  EXPECT_EQ(p.Wait(), 0);
  const Lines lines = Results(p);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "synths 1");
  EXPECT_EQ(lines[1], "count 1");
  EXPECT_EQ(Field(lines[2], "running"), 1) << lines[2];
  EXPECT_EQ(Field(lines[2], "activated"), 1) << lines[2];
  // The unit's process became the service.
  EXPECT_EQ(Field(lines[2], "pid"), unit.pid()) << lines[2];
  EXPECT_EQ(lines[3], "stop 0");
  EXPECT_EQ(unit.Wait(), 0);
  EXPECT_TRUE(fs::exists(socket())) << "the unit's socket is the unit's";
}

// A service started for a socket that already has one: by hand it says so and leaves
// the socket to the one that runs; handed a socket by a unit while another holds the
// socket's lock, it waits a moment and then ends with the reason.
TEST_F(ServiceLifetime, ASecondServiceForASocketLeavesItToTheFirst) {
  ProbeProcess& p = Start({"synths", TouchStep("up"), AwaitStep("go"), "synths", "count"});
  ASSERT_TRUE(p.WaitFor("touch up"));
  const pid_t first = ServicePid();
  ASSERT_GT(first, 0);

  ProbeProcess& by_hand = StartProgram({ServiceProgram(), "--socket", socket()});
  EXPECT_EQ(by_hand.Wait(), 0);
  EXPECT_NE(by_hand.Errors().find("a service already runs at " + socket() + " (pid " +
                                  std::to_string(first) + ")"),
            std::string::npos)
      << by_hand.Errors();
  EXPECT_EQ(ServicePid(), first);

  // A unit started for the socket (while the program still uses the first service): its
  // own listening socket at the same path.
  ASSERT_EQ(unlink(socket().c_str()), 0);
  const int listener = Listener(socket());
  ASSERT_GE(listener, 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(listener, 3);
    setenv("LISTEN_PID", std::to_string(getpid()).c_str(), 1);
    setenv("LISTEN_FDS", "1", 1);
    setenv("XDG_STATE_HOME", dir_.File("state").c_str(), 1);
    setenv("SORCOMD_LINGER_MS", "300", 1);
    const int null = open("/dev/null", O_WRONLY);
    const std::string errors = dir_.File("second-unit.err");
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err >= 0 ? err : null, 2);
    execl(ServiceProgram().c_str(), ServiceProgram().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(listener);
  int status = 0;
  for (int i = 0; i < 1000 && waitpid(child, &status, WNOHANG) == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (kill(child, 0) == 0 && waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    ADD_FAILURE() << "the second service did not end";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(dir_.Read("second-unit.err").find("a service already runs at " + socket()),
            std::string::npos)
      << dir_.Read("second-unit.err");
  EXPECT_EQ(kill(first, 0), 0) << "the first service went on";
  Touch("go");
  p.Kill();
}

// A socket file and a lock file left by a service that died: a program's first call
// starts a service that takes both over.
TEST_F(ServiceLifetime, AStaleSocketAndLockFileAreTakenOver) {
  const int stale = Listener(socket());
  ASSERT_GE(stale, 0);
  close(stale);  // the file stays, nobody listens
  dir_.Write("sorcomd.socket.lock", "999999\n");
  ProbeProcess& p = Start({"synths", "count"});
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(Results(p), (Lines{"synths 1", "count 1"}));
  EXPECT_GT(ServicePid(), 0);
}

// The service keeps the memory file after every change; killed again and again while
// changes pour in, it always leaves a file the next service loads whole, and nothing of a
// save cut short stays behind.
TEST_F(ServiceLifetime, AServiceKilledDuringItsSavesLeavesTheStateFileWhole) {
  ProbeProcess& p = Start({"synths", "emuchurn=240"});
  // A kill after every fortieth change, while the changes go on.
  for (int kill_round = 1; kill_round <= 5; ++kill_round) {
    ASSERT_TRUE(p.WaitFor("put " + std::to_string(40 * kill_round)));
    const pid_t service = ServicePid();
    if (service > 0) kill(service, SIGKILL);
  }
  EXPECT_EQ(p.Wait(), 0);
  const std::string putting = Results(p).back();
  EXPECT_EQ(Field(putting, "calls"), 240) << putting;
  for (const pid_t service : ServicePids()) kill(service, SIGKILL);
  ASSERT_TRUE(WaitForNoService());
  ProbeProcess& next = Start({"synths", "service"});
  EXPECT_EQ(next.Wait(), 0);
  const Lines lines = Results(next);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Field(lines[1], "kept"), 1) << lines[1];
  EXPECT_EQ(TextField(lines[1], "problem"), "") << lines[1];
  for (const auto& entry : fs::directory_iterator(dir_.File("state/sorcom"))) {
    EXPECT_NE(entry.path().filename().string().rfind(".sorcom-", 0), 0u) << entry.path();
  }
}

}  // namespace
}  // namespace sorcom::testing
