// Callbacks across programs: a window procedure that calls the library runs its calls
// inside the call that notified it, and a program that dies inside a callback (its own
// prompt, or a notification from another program's call) leaves the service and the
// other programs working.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/service_fixture.h"

namespace sorcom::testing {
namespace {

using Lines = std::vector<std::string>;

class ServiceCallbacks : public ServiceTest {};

// The owner's window procedure asks the library for the synth count and the scratch
// bank's keymap count while another program's whole-bank read notifies it; it gets the
// shared state's answers, and the read goes on to its end.
TEST_F(ServiceCallbacks, CallsFromAnotherProgramsNotificationRunInsideThatCall) {
  ProbeProcess& owner = Start({"window", "own", "nest", "insert=mine", TouchStep("owner-up"),
                               AwaitStep("read-done"), "nested", "notes"});
  ProbeProcess& reader = Start({AwaitStep("owner-up"), "synths", "read", TouchStep("read-done")});
  EXPECT_EQ(reader.Wait(), 0);
  EXPECT_EQ(owner.Wait(), 0);
  const Lines lines = Results(owner);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[6], "nested calls=1 synths=1 keymaps=1");
  EXPECT_EQ(Field(lines[7], "last"), 100) << lines[7];
  EXPECT_EQ(Results(reader), (Lines{"await owner-up", "synths 1", "read", "touch read-done"}));
}

// A program that dies in the message box of its own failed save: the service answers the
// box for it and goes on; the next program's calls and operations work.
TEST_F(ServiceCallbacks, AProgramDyingInItsOwnPromptLeavesTheServiceWorking) {
  ProbeProcess& doomed =
      Start({"synths", "boxes", "die=box", "save=" + dir_.File("no/such/x.sbf")});
  doomed.Wait();
  ProbeProcess& next =
      Start({"synths", "waitcount=1", "boxes", "save=" + dir_.File("no/such/y.sbf"), "boxes",
             "window", "own", "read", "notes"});
  EXPECT_EQ(next.Wait(), 0);
  const Lines lines = Results(next);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "synths 1");
  EXPECT_EQ(lines[1], "waitcount 1");
  EXPECT_EQ(lines[2], "boxes 0");
  EXPECT_EQ(lines[3], "save 112");
  EXPECT_EQ(lines[4], "boxes 1");
  EXPECT_EQ(Field(lines[8], "last"), 100) << lines[8];
}

// The owner dies inside the first notification of another program's whole-bank read:
// its window goes, and the read goes on to its end as if nothing had happened (the synth
// hears the whole bank's questions, as many as in the reader's next read).
TEST_F(ServiceCallbacks, AnOwnerDyingInANotificationHaltsNothing) {
  ProbeProcess& owner =
      Start({"window", "own", "die=note", TouchStep("owner-up"), AwaitStep("never")});
  ProbeProcess& reader = Start({AwaitStep("owner-up"), "synths", "clearlog", "read", "logged",
                                "waitcount=1", "clearlog", "read", "logged"});
  EXPECT_EQ(reader.Wait(), 0);
  owner.Wait();
  const Lines lines = Results(reader);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[5], "waitcount 1");
  const long first = std::atol(lines[4].c_str() + 7);
  const long whole = std::atol(lines[8].c_str() + 7);
  EXPECT_GT(whole, 1000 * 20) << lines[8];
  EXPECT_EQ(first, whole) << lines[4] << " / " << lines[8];
}

// A call made inside a notification of the program's own call sends a notification of
// its own, which the program leaves unanswered past the bound (it sleeps in it). That
// one counts as answered (the call sends the program no more); its late answer, when it
// comes, is taken for what it is; and the program's connection stays whole: the inner
// download and the outer read both end, and nothing is lost or told.
TEST_F(ServiceCallbacks, ALateAnswerToANestedNotificationKeepsTheConnectionInStep) {
  ProbeProcess& p = Start({"synths", "window", "own", "nestwav=" SORCOM_EXAMPLE_WAV, "read",
                           "notes", "nestedwav", "count"});
  EXPECT_EQ(p.Wait(), 0);
  const Lines lines = Results(p);
  ASSERT_EQ(lines.size(), 8u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[4], "read");
  // The read's first notification and the download's, which went unanswered too long.
  EXPECT_EQ(Field(lines[5], "status"), 2) << lines[5];
  EXPECT_EQ(lines[6], "nestedwav 0");
  EXPECT_EQ(lines[7], "count 1");
  EXPECT_EQ(p.Errors(), "");
}

// The owner is stopped (as by a debugger or a terminal's stop key) before another
// program's whole-bank read notifies it: the first notification goes unanswered, counts
// as answered after a few seconds, and the read goes on to its end without sending the
// owner more. Once the owner runs again, its late answer is dropped, its own calls work,
// and the next read notifies it again to the end.
TEST_F(ServiceCallbacks, AStoppedOwnerDoesNotHoldUpAnotherProgramsOperation) {
  ProbeProcess& owner =
      Start({"window", "own", TouchStep("owner-up"), AwaitStep("resumed"), "notes", "synths",
             TouchStep("owner-ok"), AwaitStep("read2-done"), "notes"});
  ProbeProcess& reader = Start({AwaitStep("go"), "synths", "read", TouchStep("read-done"),
                                AwaitStep("owner-ok"), "read", TouchStep("read2-done")});
  ASSERT_TRUE(owner.WaitFor("touch owner-up"));
  ASSERT_EQ(kill(owner.pid(), SIGSTOP), 0);
  Touch("go");
  const bool read_ended = reader.WaitFor("touch read-done", 40).has_value();
  ASSERT_EQ(kill(owner.pid(), SIGCONT), 0);
  EXPECT_TRUE(read_ended) << "the read waited for the stopped owner";
  EXPECT_TRUE(owner.WaitFor("note"));
  Touch("resumed");
  EXPECT_EQ(reader.Wait(), 0);
  EXPECT_EQ(owner.Wait(), 0);
  const Lines lines = Results(owner);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(Field(lines[4], "status") + Field(lines[4], "progress"), 1) << lines[4];
  EXPECT_EQ(lines[5], "synths 1");
  EXPECT_EQ(Field(lines[8], "last"), 100) << lines[8];
  EXPECT_EQ(Results(reader), (Lines{"await go", "synths 1", "read", "touch read-done",
                                    "await owner-ok", "read", "touch read2-done"}));
}

// While a whole-bank read waits in the notification of a stopped owner (holding the
// library lock), a third program halts: the request is set at once, so the read stops
// as soon as the notification counts as answered, before it asks the synth anything.
TEST_F(ServiceCallbacks, AHaltTakesEffectWhileAnOperationWaitsInANotification) {
  ProbeProcess& owner = Start({"window", "own", TouchStep("owner-up"), AwaitStep("never")});
  ProbeProcess& reader = Start({AwaitStep("go"), "synths", "clearlog", "read", "logged"});
  ProbeProcess& halter = Start({AwaitStep("halt"), "halt"});
  ASSERT_TRUE(owner.WaitFor("touch owner-up"));
  ASSERT_EQ(kill(owner.pid(), SIGSTOP), 0);
  Touch("go");
  ASSERT_TRUE(reader.WaitFor("clearlog"));
  // The read is under way and waits in its first notification.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Touch("halt");
  EXPECT_EQ(halter.Wait(), 0);
  EXPECT_EQ(reader.Wait(), 0);
  kill(owner.pid(), SIGCONT);
  owner.Kill();
  EXPECT_EQ(Results(halter), (Lines{"await halt", "halt 0"}));
  const Lines lines = Results(reader);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[4], "logged 0");
}

}  // namespace
}  // namespace sorcom::testing
