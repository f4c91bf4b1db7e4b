// Faults at the service's edges: a peer of another user, frames that are malformed or too
// large, and a service that dies under its clients. The raw connections here speak the
// wire protocol directly, as a hostile or broken peer would.
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "service/endpoint.h"
#include "service/protocol.h"
#include "service/wire.h"
#include "support/service_fixture.h"

namespace sorcom::testing {
namespace {

using service::Frame;
using service::Writer;
using Lines = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

Bytes Hello(int64_t pid, uint32_t magic = service::kMagic,
            uint32_t exports = service::kExportCount) {
  Writer hello(Frame::kHello);
  hello.U32(magic);
  hello.U32(service::kProtocolVersion);
  hello.U32(exports);
  hello.U8(static_cast<uint8_t>(service::Role::kCalls));
  hello.U64(0x5EC0DE00u + static_cast<uint64_t>(pid));
  hello.I64(pid);
  return hello.bytes();
}

// A whole frame on the wire: the length, then the payload.
Bytes Framed(const Bytes& payload) {
  Writer length(Frame::kHello);  // only its U32 is used
  length.U32(static_cast<uint32_t>(payload.size()));
  Bytes bytes(length.bytes().begin() + 1, length.bytes().end());
  for (uint8_t b : payload) bytes.push_back(b);
  return bytes;
}

bool SendRaw(int fd, const Bytes& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

// What the service did next on a connection: "welcome", "reply", another frame type,
// "closed", or "silent" when it said nothing for ten seconds.
std::string Next(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, 10000) <= 0) return "silent";
  std::vector<uint8_t> frame;
  if (!service::ReceiveFrame(fd, frame)) return "closed";
  switch (static_cast<Frame>(frame[0])) {
    case Frame::kWelcome:
      return "welcome";
    case Frame::kReply:
      return "reply";
    default:
      return "frame " + std::to_string(frame[0]);
  }
}

class ServiceFaults : public ServiceTest {
 protected:
  // A program that starts the service, waits until the test has done its part, and then
  // shows that the service, with its state, still answers.
  ProbeProcess& Witness() {
    return Start(
        {"synths", "insert=kept", TouchStep("up"), AwaitStep("go"), "waitcount=1", "list"});
  }
  static Lines WitnessLines() {
    return {"synths 1", "insert 0", "touch up", "await go", "waitcount 1", "list kept"};
  }
};

// Through a hard link in a directory anyone may enter, and with the socket file opened
// to everyone, a peer of another user reaches the service, sends a well-formed hello and
// is hung up on without a welcome; the same link serves this user.
TEST_F(ServiceFaults, AnotherUsersConnectionIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  ProbeProcess& witness = Witness();
  ASSERT_TRUE(witness.WaitFor("touch up"));
  TempDir open_dir;
  ASSERT_EQ(chmod(open_dir.path().c_str(), 0755), 0);
  const std::string link_path = open_dir.File("sorcomd.socket");
  ASSERT_EQ(link(socket().c_str(), link_path.c_str()), 0) << std::strerror(errno);
  ASSERT_EQ(chmod(link_path.c_str(), 0666), 0);

  {
    const int fd = service::ConnectToService(link_path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(service::SendFrame(fd, Hello(getpid())));
    EXPECT_EQ(Next(fd), "welcome");
    close(fd);
  }

  enum Outcome { kClosed = 0, kNoConnect = 1, kWelcomed = 2, kSilent = 3, kNoUser = 4 };
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(kNoUser);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, link_path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(kNoConnect);
    SendRaw(fd, Framed(Hello(getpid())));  // may fail: the service may have hung up already
    const std::string next = Next(fd);
    _exit(next == "closed" ? kClosed : next == "silent" ? kSilent : kWelcomed);
  }
  ASSERT_GT(child, 0);
  int raw = 0;
  ASSERT_EQ(waitpid(child, &raw, 0), child);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), kClosed)
      << "0 closed, 1 no connection, 2 welcomed, 3 silent, 4 no user";

  Touch("go");
  EXPECT_EQ(witness.Wait(), 0);
  EXPECT_EQ(Results(witness), WitnessLines());
}

// Each case on a connection of its own: the service hangs up (after its welcome, when
// the hello was good), and the service and its other program go on.
TEST_F(ServiceFaults, AMalformedOrOversizedFrameDropsTheConnectionOnly) {
  ProbeProcess& witness = Witness();
  ASSERT_TRUE(witness.WaitFor("touch up"));
  const pid_t service_pid = ServicePid();

  Writer unknown_operation(Frame::kCall);
  unknown_operation.U32(0x7FFFFFFF);
  Writer past_the_exports(Frame::kCall);
  past_the_exports.U32(service::kExportNumberEnd);
  past_the_exports.Text("");
  Writer missing_argument(Frame::kCall);
  missing_argument.U32(service::kExportId<service::SORCOMGETREVERBPRESET_export>);
  // A keymap record whose data length says 100 bytes, in a 24-byte block.
  Bytes keymap(24, 0);
  keymap[0] = 1;
  keymap[2] = 200;
  keymap[4] = 100;
  Writer short_record(Frame::kCall);
  short_record.U32(service::kExportId<service::SORCOMINSERTKEYMAPINSCRATCHBANK_export>);
  short_record.I64(0);
  short_record.OptionalBytes(keymap.data(), keymap.size());
  short_record.I64(200);
  Writer stray_return(Frame::kReturn);
  stray_return.I64(0);
  const Bytes oversized = {0x01, 0x00, 0x00, 0x04};  // 64 MiB + 1 byte announced
  const Bytes empty = {0, 0, 0, 0};

  struct Case {
    const char* what;
    bool hello_first;
    Bytes bytes;
  };
  const std::vector<Case> cases = {
      {"an empty frame first", false, empty},
      {"an oversized frame first", false, oversized},
      {"a hello with a wrong magic", false, Framed(Hello(getpid(), 0x12345678))},
      {"a hello from another export list", false,
       Framed(Hello(getpid(), service::kMagic, service::kExportCount + 1))},
      {"a hello that names another process", false, Framed(Hello(1))},
      {"a call frame before the hello", false, Framed(missing_argument.bytes())},
      {"an oversized frame", true, oversized},
      {"an empty frame", true, empty},
      {"an unknown operation", true, Framed(unknown_operation.bytes())},
      {"a number past the exports", true, Framed(past_the_exports.bytes())},
      {"a call without its argument", true, Framed(missing_argument.bytes())},
      {"a record shorter than its data length", true, Framed(short_record.bytes())},
      {"a return outside a callback", true, Framed(stray_return.bytes())},
      {"a frame of no known type", true, Framed({0x7F})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = service::ConnectToService(socket());
    ASSERT_GE(fd, 0);
    if (c.hello_first) {
      ASSERT_TRUE(service::SendFrame(fd, Hello(getpid())));
      EXPECT_EQ(Next(fd), "welcome");
    }
    SendRaw(fd, c.bytes);
    EXPECT_EQ(Next(fd), "closed");
    close(fd);
  }

  Touch("go");
  EXPECT_EQ(witness.Wait(), 0);
  // The refused record is not in the scratch bank.
  EXPECT_EQ(Results(witness), WitnessLines());
  EXPECT_EQ(ServicePid(), service_pid);
}

// Every connection costs the service a thread: past its bound the next one is refused
// with the reason, unread, and a program refused so is told once; once connections have
// gone, the next program is served again.
TEST_F(ServiceFaults, ConnectionsPastTheBoundAreRefusedWithTheReason) {
  const std::vector<std::string> bound = {"SORCOMD_MAX_CONNECTIONS=3"};
  // Two connections: the program's events connection and its thread's calls connection.
  ProbeProcess& first = Start({"synths", TouchStep("up"), AwaitStep("go"), "count"}, bound);
  ASSERT_TRUE(first.WaitFor("touch up"));
  const int third = service::ConnectToService(socket());
  ASSERT_GE(third, 0);
  ASSERT_TRUE(service::SendFrame(third, Hello(getpid())));
  EXPECT_EQ(Next(third), "welcome");
  const int fourth = service::ConnectToService(socket());
  ASSERT_GE(fourth, 0);
  EXPECT_EQ(Next(fourth), "frame " + std::to_string(static_cast<int>(Frame::kRefused)));
  close(fourth);

  ProbeProcess& refused = Start({"boxes", "synths", "synths", "boxes", "boxtext"}, bound);
  EXPECT_EQ(refused.Wait(), 0);
  const Lines lines = Results(refused);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "synths 0");
  EXPECT_EQ(lines[2], "synths 0");
  EXPECT_EQ(lines[3], "boxes 1") << "told once";
  EXPECT_NE(lines[4].find("at most 3 connections"), std::string::npos) << lines[4];
  const std::string errors = refused.Errors();
  EXPECT_NE(errors.find("at most 3 connections"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("at most 3 connections"), errors.rfind("at most 3 connections")) << errors;

  close(third);
  Touch("go");
  EXPECT_EQ(first.Wait(), 0);
  ProbeProcess& later = Start({"synths"}, bound);
  EXPECT_EQ(later.Wait(), 0);
  EXPECT_EQ(Results(later), (Lines{"synths 1"}));
}

// A service that dies between two calls: the next call never went out to it, so it goes
// to a new service the program starts, and answers as the old one would have.
TEST_F(ServiceFaults, AServiceThatDiesBetweenCallsIsReplacedAtTheNextCall) {
  ProbeProcess& p =
      Start({"synths", TouchStep("up"), AwaitStep("gone"), "count", "count", "synths"});
  ASSERT_TRUE(p.WaitFor("touch up"));
  const pid_t first = ServicePid();
  ASSERT_GT(first, 0);
  ASSERT_EQ(kill(first, SIGKILL), 0);
  ASSERT_TRUE(WaitForNoService());
  Touch("gone");
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(Results(p),
            (Lines{"synths 1", "touch up", "await gone", "count 1", "count 1", "synths 1"}));
  EXPECT_EQ(p.Errors(), "") << "nothing was lost, so nothing is told";
  const pid_t second = ServicePid();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
}

// A program calling in a loop while its service is killed: it starts a new service and
// comes back into it by itself (its handlers, its window under the same handle, its
// owner registration, the synth scan), the synth bank is back as it was kept, and of all
// its calls at most the one under way at the kill answers its failure, which is told
// once; its window then gets the notifications of its next operation.
TEST_F(ServiceFaults, AProgramCallingInALoopComesBackAfterItsServiceIsKilled) {
  ProbeProcess& p = Start({"synths", "window", "own", "boxes", "read", "loop=" + dir_.File("stop"),
                           "notes", "read", "notes", "count", "boxes"});
  ASSERT_TRUE(p.WaitFor("looping"));
  const pid_t first = ServicePid();
  ASSERT_GT(first, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ASSERT_EQ(kill(first, SIGKILL), 0);
  // The loop starts the next one itself.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pid_t second = 0;
  while ((second == 0 || second == first) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    second = ServicePid();
  }
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Touch("stop");
  EXPECT_EQ(p.Wait(), 0);
  const Lines lines = Results(p);
  ASSERT_EQ(lines.size(), 12u) << ::testing::PrintToString(lines);
  const std::string& loop = lines[6];
  EXPECT_EQ(Field(loop, "first"), 128) << loop;
  EXPECT_GT(Field(loop, "calls"), 100) << loop;
  EXPECT_LE(Field(loop, "wrong"), 1) << loop;
  // The window came back: the next read's notifications reach it.
  EXPECT_EQ(lines[8], "read");
  EXPECT_EQ(Field(lines[9], "last"), 100) << lines[9];
  EXPECT_EQ(lines[10], "count 1");
  const std::string errors = p.Errors();
  if (Field(loop, "wrong") == 1) {
    EXPECT_NE(errors.find("was lost"), std::string::npos) << errors;
    EXPECT_EQ(lines[11], "boxes 1") << "told through the message box too";
  } else {
    EXPECT_EQ(errors, "");
  }
}

}  // namespace
}  // namespace sorcom::testing
