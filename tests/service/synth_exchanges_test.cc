// Programs that talk to one synth through the service at the same time: each exchange is
// alone on the synth's port from its request to its reply or timeout, so a reply reaches
// only the program that asked, and a reply the synth loses costs only its own exchange;
// a sample download's data and its header go in as one, whoever downloads beside it.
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
      Start({"synths", "emuput=600", "replydelay=1", TouchStep("held-ready"), AwaitStep("reading"),
             "lose=600", "names=600," + std::to_string(kAsks), TouchStep("held-done")});
  ProbeProcess& reader = Start(
      {AwaitStep("held-ready"), "read", TouchStep("reading"), "reads=" + dir_.File("held-done")});
  ProbeProcess& empty = Start({AwaitStep("reading"), "names=601," + dir_.File("held-done")});
  EXPECT_EQ(held.Wait(), 0);
  EXPECT_EQ(reader.Wait(), 0);
  EXPECT_EQ(empty.Wait(), 0);
  // Its one miss is its own lost reply, which it waited out; no "no item" came to it.
  EXPECT_EQ(
      Results(held),
      (Lines{"synths 1", "emuput 0", "replydelay 0", "touch held-ready", "await reading", "lose 0",
             "names got=" + std::to_string(kAsks - 1) + " missed=1 quick=0", "touch held-done"}));
  EXPECT_EQ(Results(reader),
            (Lines{"await held-ready", "read", "touch reading", "reads rounds=1 changed=0"}));
  const Lines asked = Results(empty);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(Field(asked[1], "got"), 0) << asked[1];
}

// Two programs download a WAV file again and again, each into a number of its own, and
// pump their messages during each download (which lets the other in). Each waits for the
// other's download to end before its data go out, so neither is refused for a stream of
// the other's open at that moment: every download answers 0, and the synth and its synth
// bank hold both samples whole, each with its header.
TEST_F(SynthExchanges, TwoProgramsDownloadingAtOnceEachGetTheirSampleInWhole) {
  constexpr int kRounds = 20;
  const std::string wav = SORCOM_EXAMPLE_WAV;
  const std::string rounds = std::to_string(kRounds);
  ProbeProcess& a =
      Start({"synths", "pump", TouchStep("a-ready"), "sendwav=" + wav + ",400," + rounds,
             AwaitStep("b-done"), "sample=400", "sample=401"});
  ProbeProcess& b = Start(
      {AwaitStep("a-ready"), "pump", "sendwav=" + wav + ",401," + rounds, TouchStep("b-done")});
  EXPECT_EQ(a.Wait(), 0);
  EXPECT_EQ(b.Wait(), 0);
  const Lines got_a = Results(a);
  ASSERT_EQ(got_a.size(), 7u);
  EXPECT_EQ(got_a[3], "sendwav 400 bad=0 codes=-");
  EXPECT_EQ(Results(b),
            (Lines{"await a-ready", "pump", "sendwav 401 bad=0 codes=-", "touch b-done"}));
  // The file is mono 16-bit: its data as the synth holds them, its header in the synth and
  // in the synth bank.
  for (const std::string& line : {got_a[5], got_a[6]}) {
    EXPECT_EQ(Field(line, "bank"), 46) << line;
    EXPECT_GT(Field(line, "data"), 0) << line;
    EXPECT_EQ(TextField(line, "name"), "pluck-a4.wav") << line;
  }
}

}  // namespace
}  // namespace sorcom::testing
