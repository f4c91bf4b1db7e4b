// One synth after the scan: its settings, its ports and its dirty writer.
#include <gtest/gtest.h>

#include <optional>

#include "synth/synth_fixture.h"

namespace sorcom {
namespace {

using testing::SynthFixture;

// Checks one CSynth after a scan: reading its settings, closing and reopening its ports, and
// writing its "Dirty" key. SynthObject tests start with one scanned synth on port 1, while
// SynthPorts tests build their own devices before they scan. Settings files are written inside the
// tests and replace the whole sorcom.ini, so each write also removes the keys of the one before.
class SynthObject : public SynthFixture {
 protected:
  void SetUp() override {
    AddSynth("1");
    Scan();
    ASSERT_EQ(app->m_nSynths, 1);
  }
  std::string Dirty() { return Ini("Sorcom", "Sorvello 1 Dirty"); }
};

TEST_F(SynthObject, InitializeSettingsReadsTheSynthSectionOnce) {
  WriteIni(
      "[Sorvello 1]\nMaster Volume=90\nReverb Preset=4\nChorus Preset=5\n"
      "Daughterboard Reverb Preset=6\nDaughterboard Chorus Preset=7\n");
  CSynth& s = synth(0);
  ASSERT_TRUE(s.InitializeSettings());
  EXPECT_EQ(s.m_bInitialized, 1);
  EXPECT_EQ(s.m_nMasterVolume, 90);
  EXPECT_EQ(s.m_nReverbPreset, 4);
  EXPECT_EQ(s.m_nChorusPreset, 5);
  EXPECT_EQ(s.m_nDaughterReverbPreset, 6);
  EXPECT_EQ(s.m_nDaughterChorusPreset, 7);

  // The second call only reopens the ports: new values in the file are not read, and
  // ports closed in between are open again.
  WriteIni("[Sorvello 1]\nMaster Volume=10\nReverb Preset=2\n");
  // Without this the ports would still be open from before, and the handle checks below would
  // prove nothing.
  s.ClosePorts();
  ASSERT_TRUE(s.InitializeSettings());
  EXPECT_EQ(s.m_nMasterVolume, 90);
  EXPECT_EQ(s.m_nReverbPreset, 4);
  EXPECT_NE(s.m_hMidiOut, 0);
  EXPECT_NE(s.m_hMidiIn, 0);
  EXPECT_NE(s.m_hDaughterOut, 0);
}

TEST_F(SynthObject, MasterVolumeIsClamped) {
  struct Case {
    const char* stored;  // null: no key
    int16_t volume;
  } cases[] = {{"300", 127}, {"200", 127}, {"-5", 0}, {"64", 64}, {"0", 0}, {nullptr, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "absent");
    WriteIni(c.stored ? std::string("[Sorvello 1]\nMaster Volume=") + c.stored + "\n" : "");
    CSynth& s = synth(0);
    // Settings are read only while this flag is 0. The same synth serves all cases, so without the
    // reset each later case would keep the first volume.
    s.m_bInitialized = 0;
    // No case expects 55, so a volume that was not assigned at all shows up as a failure.
    s.m_nMasterVolume = 55;
    ASSERT_TRUE(s.InitializeSettings());
    EXPECT_EQ(s.m_nMasterVolume, c.volume);
  }
}

TEST_F(SynthObject, ClosePortsKeepsWhatOpenPortsNeeds) {
  CSynth& s = synth(0);
  s.ClosePorts();
  EXPECT_EQ(s.m_hMidiOut, 0);
  EXPECT_EQ(s.m_hMidiIn, 0);
  EXPECT_EQ(s.m_hDaughterOut, 0);
  // Closing clears the handles only. The device numbers, the timeout and the name stay, and the
  // reopening below works from them.
  EXPECT_EQ(s.m_nInDevice, 0);
  EXPECT_EQ(s.m_nDaughterOutDevice, 1);
  EXPECT_EQ(s.m_nTimeout, 2000);
  EXPECT_STREQ(s.name(), "Sorvello 1");
  // A changed timeout setting is not read again: the first open's value is kept.
  WriteIni("[Timeouts]\nDMQ Pro Main Synth Out 1=700\n");
  ASSERT_TRUE(s.OpenPorts());
  EXPECT_NE(s.m_hMidiOut, 0);
  EXPECT_NE(s.m_hMidiIn, 0);
  EXPECT_NE(s.m_hDaughterOut, 0);
  EXPECT_EQ(s.m_nTimeout, 2000);
}

using SynthPorts = SynthFixture;

TEST_F(SynthPorts, ReopeningOnlyTheInputKeepsTheOutputsPortNumber) {
  // Added first, so the input of port 2 is device 0 and the stray input of port 1 is device 1.
  AddSynth("2");
  midi().AddInput("DMQ Pro Main Synth In 1", -1, 0);  // another port's input
  Scan();
  ASSERT_EQ(app->m_nSynths, 1);
  CSynth& s = synth(0);
  ASSERT_EQ(s.m_nInDevice, 0);
  MidiSystem& m = platform.Midi();
  m.StopIn(s.m_hMidiIn);
  m.CloseIn(s.m_hMidiIn);
  // A zero handle marks the input as closed. The output handles are left alone, so OpenPorts has
  // only the input to open and must still pick the one for port 2.
  s.m_hMidiIn = 0;

  ASSERT_TRUE(s.OpenPorts());
  EXPECT_NE(s.m_hMidiIn, 0);
  EXPECT_EQ(s.m_nInDevice, 0);
  EXPECT_STREQ(s.name(), "Sorvello 2");
  EXPECT_TRUE(shown.empty());
}

TEST_F(SynthObject, UpdateSynthDirtyFollowsItsEventTable) {
  struct Case {
    int16_t announced_before;
    int16_t count;
    int16_t event;
    std::optional<const char*> written;  // nullopt: the key is not touched
    int16_t announced_after;
  } cases[] = {
      {0, 1, kDirtyItemChanged, "1", 0},          {1, 1, kDirtyItemChanged, "1", 1},
      {0, -1, kDirtyItemChanged, "1", 0},         {0, 0, kDirtyItemChanged, "0", 0},
      {1, 0, kDirtyItemChanged, std::nullopt, 1}, {0, 0, kDirtyContentReplaced, "1", 1},
      {0, 0, kDirtyContentReset, "1", 1},         {0, 0, kDirtySaved, std::nullopt, 0},
      {1, 0, kDirtySaved, std::nullopt, 1},       {0, 3, kDirtySaved, "1", 0},
  };
  CSynth& s = synth(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "announced " << c.announced_before << " count " << c.count
                                      << " event " << c.event);
    WriteIni("[Sorcom]\nSorvello 1 Dirty=untouched\n");
    s.m_bChangeAnnounced = c.announced_before;
    s.m_nSynthChanges = 42;
    s.UpdateSynthDirty(c.count, c.event);
    EXPECT_EQ(Dirty(), c.written ? *c.written : "untouched");
    EXPECT_EQ(s.m_bChangeAnnounced, c.announced_after);
    EXPECT_EQ(s.m_nSynthChanges, c.count);
  }
}

TEST_F(SynthObject, MarkAllChangedCoversTheRaisedSampleLimit) {
  CSynth& s = synth(0);
  s.m_sampleDirtyMasks.fill(0);
  s.m_programDirtyMasks.fill(0);
  // Must come before the marking, which has to reach entry 1023 under the raised limit.
  app->values.RaiseSampleHeaderLimit();
  s.MarkAllChanged();
  EXPECT_EQ(s.m_sampleDirtyMasks[1023], 0xFFFFFFFFu);
  EXPECT_EQ(s.m_programDirtyMasks[0], 0xFFFFFFFFu);
}

}  // namespace
}  // namespace sorcom
