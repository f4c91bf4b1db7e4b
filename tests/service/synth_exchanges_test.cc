// Programs that talk to one synth through the service at the same time: each exchange is
// alone on the synth's port from its request to its reply or timeout, so a reply reaches
// only the program that asked, and a reply the synth loses costs only its own exchange.
#include <string>
#include <vector>

#include "support/service_fixture.h"

namespace sorcom::testing {
namespace {

using Lines = std::vector<std::string>;

class SynthExchanges : public ServiceTest {
 protected:
  // A synth reply timeout short enough that a lost reply shows at once.
  void SetUp() override { dir_.Write("sorcom.ini", "[Timeouts]\nDMQ Pro Main Synth Out 1=300\n"); }
};

// One program asks for the name of a sample header the synth holds and the synth loses
// one of those replies; another asks for a header it does not hold (its "no item" reply
// names nothing, so it would answer the first program's query just as well); a third
// reads the whole synth bank again and again meanwhile. Every reply takes a little while,
// so that the programs' requests would meet on the wire.
TEST_F(SynthExchanges, EachProgramGetsItsOwnRepliesAndALostOneCostsOnlyItsExchange) {
  constexpr int kAsks = 100;
  ProbeProcess& held =
      Start({"synths", "emuput=600", "replydelay=1", TouchStep("held-ready"), AwaitStep("reading"), "lose=600",
             "names=600," + std::to_string(kAsks), TouchStep("held-done")});
  ProbeProcess& reader =
      Start({AwaitStep("held-ready"), "read", TouchStep("reading"), "reads=" + dir_.File("held-done")});
  ProbeProcess& empty =
      Start({AwaitStep("reading"), "names=601," + dir_.File("held-done")});
  EXPECT_EQ(held.Wait(), 0);
  EXPECT_EQ(reader.Wait(), 0);
  EXPECT_EQ(empty.Wait(), 0);
  // Its one miss is its own lost reply, which it waited out; no "no item" came to it.
  EXPECT_EQ(Results(held),
            (Lines{"synths 1", "emuput 0", "replydelay 0", "touch held-ready", "await reading", "lose 0",
                   "names got=" + std::to_string(kAsks - 1) + " missed=1 quick=0",
                   "touch held-done"}));
  EXPECT_EQ(Results(reader),
            (Lines{"await held-ready", "read", "touch reading", "reads rounds=1 changed=0"}));
  const Lines asked = Results(empty);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(Field(asked[1], "got"), 0) << asked[1];
}

}  // namespace
}  // namespace sorcom::testing
