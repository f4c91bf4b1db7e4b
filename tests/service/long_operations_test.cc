// Long operations between client programs of one service: the halt request, the busy
// flag and the notifications reach across programs as they do between the threads of one
// process, and a program that dies in the middle of an operation halts nothing. The long operations
// run at MIDI wire speed (a paced bank send takes over a minute, a paced whole-bank read about half
// a minute), so that there is time to act while they run; the ones that must finish run at full
// speed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/service_fixture.h"

namespace sorcom::testing {
namespace {

using Lines = std::vector<std::string>;

class LongOperations : public ServiceTest {
 protected:
  // Whether the notes of a bank send show its last part, the programs: a send that
  // reached it came to the end.
  static bool LoadedPrograms(const std::string& notes) {
    return TextField(notes, "text").rfind("Loading programs to ", 0) == 0;
  }
};

TEST_F(LongOperations, AHaltFromOneProgramEndsTheBankSendOfAnother) {
  ProbeProcess& a = Start({"synths", "window", "own", "pace=1", "send=" + BankFile(), "notes"});
  ProbeProcess& b = Start({AwaitStep("sending"), "count", "halt"});
  ASSERT_TRUE(a.WaitFor("note"));
  Touch("sending");
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_EQ(Results(b), (Lines{"await sending", "count 2", "halt 0"}));
  // Ended early: the whole paced send would outlast the guard, and it never came to
  // loading the programs.
  EXPECT_EQ(a.Wait(), 0);
  const Lines results = Results(a);
  ASSERT_EQ(results.size(), 6u) << ::testing::PrintToString(results);
  EXPECT_EQ(results[4], "send 0");
  EXPECT_GT(Field(results[5], "status"), 0) << results[5];
  EXPECT_FALSE(LoadedPrograms(results[5])) << results[5];
}

// The second program's call waits while the first's operation holds the busy flag, gives
// up after ten seconds and goes ahead, while that operation still runs.
TEST_F(LongOperations, ASecondProgramWaitsOnTheBusyFlagAtMostTenSecondsThenGoesAhead) {
  ProbeProcess& a = Start({"synths", "window", "own", "pace=1", "read"});
  ProbeProcess& b = Start({AwaitStep("reading"), "reverb", "elapsed", "halt"});
  ASSERT_TRUE(a.WaitFor("note"));
  Touch("reading");
  const auto elapsed = b.WaitFor("elapsed", 90);
  ASSERT_TRUE(elapsed);
  EXPECT_FALSE(a.Seen("read")) << "the operation ended before the wait gave up";
  // It waited (an answer without the wait takes milliseconds); ten seconds is the bound.
  EXPECT_GE(std::stoi(elapsed->substr(8)), 9000) << *elapsed;
  // b's halt then ends the read.
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_TRUE(a.Seen("read"));
  const Lines results = Results(b);
  ASSERT_EQ(results.size(), 4u) << ::testing::PrintToString(results);
  EXPECT_EQ(results[3], "halt 0");
}

// The owner window belongs to program a: the notifications of b's bank send reach it on
// a's own thread for them, b's window gets none, and the notifications of a's own send
// arrive on the thread that called it.
TEST_F(LongOperations, NotificationsReachTheOwnerWindowOfTheProgramThatMadeIt) {
  ProbeProcess& a = Start({"synths", "window", "own", TouchStep("owned"), AwaitStep("b-sent"),
                           "notes", "send=" + BankFile(), "notes"});
  ProbeProcess& b =
      Start({AwaitStep("owned"), "window", "send=" + BankFile(), "notes", TouchStep("b-sent")});
  EXPECT_EQ(b.Wait(), 0);
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(Results(b),
            (Lines{"await owned", "window 1", "send 0",
                   "notes calling=0 other=0 status=0 progress=0 last=-1 text=", "touch b-sent"}));
  const Lines results = Results(a);
  ASSERT_EQ(results.size(), 8u) << ::testing::PrintToString(results);
  const std::string& of_b = results[5];
  EXPECT_EQ(Field(of_b, "calling"), 0) << of_b;
  EXPECT_GT(Field(of_b, "other"), 0) << of_b;
  EXPECT_GT(Field(of_b, "status"), 0) << of_b;
  EXPECT_EQ(Field(of_b, "last"), 100) << of_b;
  EXPECT_TRUE(LoadedPrograms(of_b)) << of_b;
  EXPECT_EQ(results[6], "send 0");
  const std::string& own = results[7];
  EXPECT_GT(Field(own, "calling"), 0) << own;
  EXPECT_EQ(Field(own, "other"), 0) << own;
  EXPECT_EQ(Field(own, "last"), 100) << own;
  EXPECT_TRUE(LoadedPrograms(own)) << own;
}

// A program that goes away halts nothing, not even its own operation: a halt would stop
// every program's. The sender dies inside a notification of its own send, or a program
// waiting on the busy flag the send holds is killed; either way the send goes on to its
// end, so the synth hears as much of it as of a whole send made afterwards, and the
// service goes on serving.
TEST_F(LongOperations, AProgramThatGoesAwayHaltsNoOperation) {
  struct Case {
    const char* what;
    std::vector<std::string> sender;  // after "clearlog"; its send's messages are counted
    bool kill_a_waiter;
  };
  const std::vector<Case> cases = {
      {"the sender dies in its own notification",
       {"window", "own", "die=note", "send=" + BankFile()},
       false},
      {"a program waiting on the busy flag is killed",
       {"window", "own", "stall=1500", "send=" + BankFile()},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProbeProcess& witness =
        Start({"synths", "clearlog", TouchStep("cleared"), AwaitStep("sender-done"), "waitcount=1",
               "logged", "clearlog", "send=" + BankFile(), "logged"});
    std::vector<std::string> steps = {AwaitStep("cleared"), "synths"};
    steps.insert(steps.end(), c.sender.begin(), c.sender.end());
    ProbeProcess& sender = Start(steps);
    if (c.kill_a_waiter) {
      ASSERT_TRUE(sender.WaitFor("note"));
      ProbeProcess& waiter = Start({"synths", TouchStep("waiting"), "reverb"});
      ASSERT_TRUE(waiter.WaitFor("touch waiting"));
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      waiter.Kill();
    }
    sender.Wait();
    Touch("sender-done");
    EXPECT_EQ(witness.Wait(), 0);
    const Lines lines = Results(witness);
    ASSERT_EQ(lines.size(), 9u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[4], "waitcount 1");
    EXPECT_EQ(lines[7], "send 0");
    const long during = std::atol(lines[5].c_str() + 7);
    const long whole = std::atol(lines[8].c_str() + 7);
    EXPECT_GT(whole, 10000) << lines[8];
    EXPECT_GE(during * 10, whole * 9) << lines[5] << " / " << lines[8];
    probes_.clear();
    for (const char* f : {"cleared", "sender-done", "waiting"}) std::remove(dir_.File(f).c_str());
  }
}

}  // namespace
}  // namespace sorcom::testing
