// Wire pacing of the virtual devices: each transmission costs the wire time of its bytes
// at 31,250 baud before the synth sees it, and nothing while pacing is off. The sleeps are
// recorded rather than taken, so nothing here depends on the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "emulator/synth.h"
#include "platform/midi/virtual_midi.h"

namespace sorcom {
namespace {

using std::chrono::microseconds;

TEST(VirtualMidiPacing, TransmissionsTakeTheWireTimeOfTheirBytesBeforeTheSynthSeesThem) {
  VirtualMidiSystem midi;
  sorcom_emu::Synth* synth = midi.EmulatedSynth(0);
  std::vector<microseconds> slept;
  std::vector<size_t> seen_before_sleep;  // log entries the synth had when each sleep began
  midi.SetPaceSleeper([&](microseconds wire) {
    slept.push_back(wire);
    seen_before_sleep.push_back(synth->Log().size());
  });
  MidiHandle out = 0;
  ASSERT_EQ(midi.OpenOut(&out, 0, nullptr), kMmNoError);
  const std::vector<uint8_t> query = {0xF0, 0x07, 0x21, 0x01, 0x0A, 0xF7};

  EXPECT_FALSE(midi.wire_pacing());
  midi.ShortMsg(out, 0x403C90);
  midi.LongMsg(out, query.data(), query.size());
  EXPECT_TRUE(slept.empty());

  midi.SetWirePacing(true);
  midi.ShortMsg(out, 0x403C90);  // note on: 3 bytes
  midi.ShortMsg(out, 0x0005C0);  // program change: 2 bytes
  midi.LongMsg(out, query.data(), query.size());
  EXPECT_EQ(slept,
            (std::vector<microseconds>{microseconds(960), microseconds(640), microseconds(1920)}));
  EXPECT_EQ(seen_before_sleep, (std::vector<size_t>{2, 3, 4}));
  EXPECT_EQ(synth->Log().size(), 5u);

  midi.SetWirePacing(false);
  midi.LongMsg(out, query.data(), query.size());
  EXPECT_EQ(slept.size(), 3u);
  midi.CloseOut(out);
}

}  // namespace
}  // namespace sorcom
