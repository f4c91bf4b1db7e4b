// Client programs of one service share its one library state: the synths, the scratch
// bank and the reference count. The service starts with the first program, from the
// library's directory, and ends a short while after the last one left.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "support/service_fixture.h"

namespace sorcom::testing {
namespace {

using Lines = std::vector<std::string>;

class SharedState : public ServiceTest {};

TEST_F(SharedState, TwoProgramsSeeOneSynthSetAndOneScratchBank) {
  ProbeProcess& a = Start(
      {"synths", "reverb=5", "insert=alpha", TouchStep("a-ready"), AwaitStep("b-done"), "list"});
  ProbeProcess& b =
      Start({AwaitStep("a-ready"), "reverb", "list", "insert=beta", TouchStep("b-done")});
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_EQ(a.Wait(), 0);
  // In a state of its own, b would have no synth to ask (0) and an empty scratch bank.
  EXPECT_EQ(Results(b),
            (Lines{"await a-ready", "reverb 5", "list alpha", "insert 0", "touch b-done"}));
  EXPECT_EQ(Results(a), (Lines{"synths 1", "reverb-set", "insert 0", "touch a-ready",
                               "await b-done", "list alpha,beta"}));
}

// Reads of a bank run side by side in the service; a change made meanwhile by another
// program is seen whole or not at all.
TEST_F(SharedState, BankQueriesBesideChangesSeeEachChangeWhole) {
  ProbeProcess& a = Start({"insert=alpha", TouchStep("a-ready"), AwaitStep("b-reading"),
                           "churn=300", TouchStep("a-done")});
  ProbeProcess& b = Start(
      {AwaitStep("a-ready"), TouchStep("b-reading"), "queries=" + dir_.File("a-done"), "list"});
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_EQ(Results(a), (Lines{"insert 0", "touch a-ready", "await b-reading", "churn failures 0",
                               "touch a-done"}));
  EXPECT_EQ(Results(b),
            (Lines{"await a-ready", "touch b-reading", "queries wrong 0", "list alpha"}));
}

// Every program counts, and so does each client it attaches; a program that dies takes
// its attachments with it.
TEST_F(SharedState, TheReferenceCountCountsProgramsAndTheirAttachments) {
  ProbeProcess& a = Start({"count", TouchStep("a-alone"), AwaitStep("b-attached"), "count",
                           TouchStep("a-counted"), "waitcount=1", "attach", "detach"});
  ProbeProcess& b =
      Start({AwaitStep("a-alone"), "count", "attach", TouchStep("b-attached"), AwaitStep("never")});
  ASSERT_TRUE(a.WaitFor("touch a-counted"));
  b.Kill();
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(Results(a), (Lines{"count 1", "touch a-alone", "await b-attached", "count 3",
                               "touch a-counted", "waitcount 1", "attach 2", "detach 1"}));
  EXPECT_EQ(Results(b), (Lines{"await a-alone", "count 2", "attach 3", "touch b-attached"}));
}

// The first call starts the service; it stays while a program is connected, also an idle
// one beyond the linger time, and ends once the last one has left, removing its socket.
TEST_F(SharedState, TheServiceStartsOnDemandAndEndsAfterTheLastProgramLeft) {
  struct stat st {};
  ASSERT_NE(lstat(socket().c_str(), &st), 0);
  ProbeProcess& p = Start({"count", TouchStep("started"), AwaitStep("idle"),
                           "sleep=" + std::to_string(3 * kLingerMs), "count", TouchStep("still"),
                           AwaitStep("leave")});
  ASSERT_TRUE(p.WaitFor("touch started"));
  const pid_t service = ServicePid();
  ASSERT_GT(service, 0);
  ASSERT_EQ(lstat(socket().c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Started from the library's own directory.
  char exe[PATH_MAX] = {};
  ASSERT_GT(readlink(("/proc/" + std::to_string(service) + "/exe").c_str(), exe, sizeof exe - 1),
            0);
  const std::filesystem::path library = std::filesystem::canonical(SORCOM_LIBRARY_PATH);
  EXPECT_EQ(std::string(exe), (library.parent_path() / "sorcomd").string());

  Touch("idle");
  ASSERT_TRUE(p.WaitFor("touch still"));
  EXPECT_EQ(ServicePid(), service);
  Touch("leave");
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(Results(p), (Lines{"count 1", "touch started", "await idle", "sleep", "count 1",
                               "touch still", "await leave"}));
  EXPECT_TRUE(WaitForNoService());
  EXPECT_NE(lstat(socket().c_str(), &st), 0) << "the socket file was left behind";
}

}  // namespace
}  // namespace sorcom::testing
