// The program registry on its own, over a recording host: how programs join and leave,
// which joins are refused, and what the library's client count and windows see.
#include "service/program_registry.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <memory>
#include <string>
#include <vector>

namespace sorcom::service {
namespace {

class RecordingHost : public RegistryHost {
 public:
  int AttachClient() override { return ++clients; }
  int DetachClient() override { return --clients; }
  int ClientCount() override { return clients; }
  void DestroyWindow(uint16_t window) override { destroyed.push_back(window); }
  int clients = 1;  // the service process itself, as the library counts it
  std::vector<uint16_t> destroyed;
};

std::shared_ptr<Connection> NewConnection() {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
  close(fds[1]);
  return std::make_shared<Connection>(fds[0]);
}

class RegistryTest : public ::testing::Test {
 protected:
  // A connection of program `token` (pid `pid`) in `role`; its program, or null.
  std::shared_ptr<Connection> Join(uint64_t token, pid_t pid, Role role = Role::kCalls) {
    auto c = NewConnection();
    c->role = role;
    c->program = registry.Join(token, pid, role, c);
    return c;
  }
  RecordingHost host;
  Registry registry{host};
};

// The first program stands for the process that loaded the library; every further one
// is one more client until its last connection leaves, and it takes its windows and
// the attachments it made with it.
TEST_F(RegistryTest, ProgramsCountAsClientsUntilTheirLastConnectionLeaves) {
  auto first = Join(1, 100);
  ASSERT_TRUE(first->program);
  EXPECT_EQ(host.clients, 1);
  auto second_calls = Join(2, 200);
  auto second_events = Join(2, 200, Role::kEvents);
  ASSERT_TRUE(second_calls->program);
  ASSERT_EQ(second_calls->program, second_events->program);
  EXPECT_EQ(registry.ProgramCount(), 2);
  EXPECT_EQ(host.clients, 2);
  registry.AddWindow(second_calls->program, 7);
  EXPECT_EQ(registry.Attach(second_calls->program, true), 3);
  EXPECT_EQ(registry.OwnerOf(7), second_calls->program);
  EXPECT_EQ(registry.EventsOf(second_calls->program), second_events);

  registry.Leave(second_events);
  EXPECT_EQ(registry.EventsOf(second_calls->program), nullptr);
  EXPECT_EQ(host.clients, 3) << "the program still has a connection";
  registry.Leave(second_calls);
  EXPECT_EQ(host.clients, 1) << "its attachment and its own count went with it";
  EXPECT_EQ(host.destroyed, std::vector<uint16_t>{7});
  EXPECT_EQ(registry.OwnerOf(7), nullptr);
  EXPECT_EQ(registry.ProgramCount(), 1);
  registry.Leave(first);
  EXPECT_EQ(host.clients, 1);
  EXPECT_EQ(registry.ProgramCount(), 0);
}

TEST_F(RegistryTest, JoinsThatWouldMixProgramsAreRefused) {
  auto calls = Join(5, 500);
  auto events = Join(5, 500, Role::kEvents);
  ASSERT_TRUE(calls->program);
  ASSERT_TRUE(events->program);
  struct Case {
    const char* what;
    uint64_t token;
    pid_t pid;
    Role role;
  };
  for (const Case& c : {Case{"the token of another pid", 5, 501, Role::kCalls},
                        Case{"a second events connection", 5, 500, Role::kEvents}}) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Join(c.token, c.pid, c.role)->program, nullptr);
  }
  EXPECT_EQ(registry.ProgramCount(), 1);
  EXPECT_EQ(registry.EventsOf(calls->program), events);
  registry.Leave(events);
  registry.Leave(calls);
}

// A window is destroyed only by the program that made it; a program detaches only what
// it attached.
TEST_F(RegistryTest, AProgramUndoesOnlyWhatItDid) {
  auto a = Join(1, 100);
  auto b = Join(2, 200);
  registry.AddWindow(a->program, 3);
  EXPECT_FALSE(registry.RemoveWindow(b->program, 3));
  EXPECT_EQ(registry.OwnerOf(3), a->program);
  EXPECT_EQ(registry.Attach(a->program, true), 3);
  EXPECT_EQ(registry.Attach(b->program, false), 3) << "b attached nothing";
  EXPECT_EQ(registry.Attach(a->program, false), 2);
  EXPECT_EQ(registry.Attach(a->program, false), 2);
  EXPECT_TRUE(registry.RemoveWindow(a->program, 3));
  EXPECT_EQ(registry.OwnerOf(3), nullptr);
  registry.Leave(a);
  registry.Leave(b);
}

}  // namespace
}  // namespace sorcom::service
