// The synth controls against an emulated synth: the channel messages as they reached its
// main and daughterboard ports, the canned effects blocks, the settings keys written, the
// master volume through the driver's command, the audition path from an input device to
// the synth, and how the control and report exports treat another client's busy flag.
#include "synth/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/export_guard.h"
#include "emulator/synth.h"
#include "frame/app.h"
#include "platform/posix_platform.h"
#include "platform/task_lock.h"
#include "resources/sysex_strings.h"
#include "sorcom/sorcom.h"
#include "support/busy_holder.h"
#include "support/temp_dir.h"
#include "synth/discovery.h"
#include "synth/synth.h"
#include "transport/sysex_transport.h"

namespace sorcom {
namespace {

using testing::BusyHolder;

using sorcom_emu::Port;
using Bytes = std::vector<uint8_t>;

// Each test owns a temporary directory, a platform over it and an app, so settings files and
// devices are not shared between tests. Start scans the devices and then keeps the library lock
// until the fixture is destroyed, which lets the test bodies call the control functions and read
// CSynth members directly. Those functions take the synth itself, while the exports further down
// take an index.
class ControlsTest : public ::testing::Test {
 protected:
  // The platform is built from dir.path(), so dir has to be declared above it: members are
  // initialized in declaration order, whatever order this list has.
  ControlsTest() : platform(PosixPlatform::Options{dir.path(), dir.path()}), app(platform) {}

  // Scans the default device set (one synth with its daughterboard) plus `extra_input`
  // when given, then holds the library lock as an export would.
  void Start(const char* extra_input = nullptr, bool driver_knows_volume = true) {
    // The extra input has to be added before the scan, because the scan freezes the device set.
    if (extra_input != nullptr) {
      // The -1 stands where a synth id would go, so this input belongs to no emulated synth.
      keyboard = platform.VirtualMidi().AddInput(extra_input, -1, 0);
      ASSERT_GE(keyboard, 0);
    }
    platform.VirtualMidi().SetDriverKnowsVolume(0, driver_knows_volume);
    app.InitInstance();
    {
      // This guard hides the member of the same name and ends with the block. The scan runs under
      // the lock, and the member takes the lock afresh at the end of Start.
      TaskGuard guard(app.lock());
      FindSynths(app);
    }
    ASSERT_NE(app.Synth(0), nullptr);
    synth = app.Synth(0);
    emu = platform.VirtualMidi().EmulatedSynth(0);
    // Drops whatever the scan itself sent, so that the log holds only the traffic of the test
    // body.
    emu->ClearLog();
    // Held from here to the end of the test. It stands in for the lock an export would take around
    // each of these calls.
    guard = std::make_unique<TaskGuard>(app.lock());
  }

  // The short messages that reached the main port, as wire bytes.
  std::vector<Bytes> MainShort() const {
    // SysEx and daughterboard messages are filtered out, so an empty result does not prove
    // silence. Tests that need silence on both ports check emu->Log() instead.
    std::vector<Bytes> out;
    for (auto& m : emu->Log()) {
      if (m.port == Port::kMain && m.is_short) out.push_back(m.bytes);
    }
    return out;
  }
  std::string Ini(const std::string& key) {
    // The keys live in a section named after the synth. The default "<absent>" tells a key that
    // was never written from one written as "0".
    return platform.GetPrivateProfileString(synth->name(), key, "<absent>", "sorcom.ini");
  }

  // The order of these members matters. The directory must outlive the platform, and the platform
  // must outlive the app that holds a reference to it.
  testing::TempDir dir;
  PosixPlatform platform;
  CSorcomApp app;
  CSynth* synth = nullptr;
  sorcom_emu::Synth* emu = nullptr;
  int keyboard = -1;
  // Declared last so that it is destroyed first: the lock is released while the app that owns it
  // still exists.
  std::unique_ptr<TaskGuard> guard;
};

// --- Tuning.

TEST(TuningValue, CentsGiveTheFourteenBitValueAroundTheCentre) {
  struct Case {
    int16_t cents;
    uint8_t lsb, msb;
  } cases[] = {
      {-100, 0x00, 0x00},
      {-50, 0x00, 0x20},
      {-1, 0x2E, 0x3F},
      {0, 0x00, 0x40},
      {1, 0x51, 0x40},
      {50, 0x00, 0x60},
      {99, 0x2E, 0x7F},
      {100, 0x7F, 0x7F},
      {101, 0x7F, 0x7F},
      {32767, 0x7F, 0x7F},
      // Below -100 cents there is nothing lower to send than the bottom of the range.
      {-101, 0x00, 0x00},
      {-32768, 0x00, 0x00},
  };
  for (const auto& c : cases) {
    const TuningData data = TuningValue(c.cents);
    EXPECT_EQ(data.lsb, c.lsb) << c.cents;
    EXPECT_EQ(data.msb, c.msb) << c.cents;
  }
}

TEST_F(ControlsTest, TuningOfOneChannelSendsTheFineTuningParameter) {
  Start();
  SetTuning(*synth, 3, 100);
  EXPECT_EQ(MainShort(),
            (std::vector<Bytes>{
                {0xB3, 0x64, 0x01}, {0xB3, 0x65, 0x00}, {0xB3, 0x26, 0x7F}, {0xB3, 0x06, 0x7F}}));
  EXPECT_EQ(emu->fine_tuning(3), 16383);
  EXPECT_EQ(GetTuning(*synth, 3), 100);
  EXPECT_EQ(GetTuning(*synth, 2), 0);
}

TEST_F(ControlsTest, TuningOfAllChannelsSetsEntriesZeroToFifteenOnly) {
  Start();
  // Channel 16 means all sixteen channels. Zero cents is the centre, 0x40 in the high byte and
  // 0x00 in the low one.
  SetTuning(*synth, 16, 0);
  const auto sent = MainShort();
  // Sixteen channels with four messages each.
  ASSERT_EQ(sent.size(), 64u);
  for (uint8_t c = 0; c < 16; ++c) {
    const uint8_t status = static_cast<uint8_t>(0xB0 + c);
    // The messages are grouped by channel, not by controller: channel 5, for example, takes
    // entries 20 to 23, all with status 0xB5.
    EXPECT_EQ(sent[4 * c], (Bytes{status, 0x64, 0x01}));
    EXPECT_EQ(sent[4 * c + 1], (Bytes{status, 0x65, 0x00}));
    EXPECT_EQ(sent[4 * c + 2], (Bytes{status, 0x26, 0x00}));
    EXPECT_EQ(sent[4 * c + 3], (Bytes{status, 0x06, 0x40}));
  }
  EXPECT_EQ(sent.back(), (Bytes{0xBF, 0x06, 0x40}));

  SetTuning(*synth, 16, -30);
  for (int16_t c = 0; c < 16; ++c) EXPECT_EQ(GetTuning(*synth, c), -30);
  EXPECT_EQ(GetTuning(*synth, 16), 0);  // entry 16 is never written
  // Read from the array itself, because GetTuning also answers 0 for a channel it refuses and so
  // could hide a write to entry 16.
  EXPECT_EQ(synth->m_tuning[16], 0);
}

TEST_F(ControlsTest, ChannelsOutsideTheirRangeAreRefused) {
  Start();
  // A value other than zero gives the later comparison something to lose if a refused call were to
  // write or clear an entry.
  SetTuning(*synth, 5, 40);
  emu->ClearLog();
  const auto before = synth->m_tuning;
  // 17 is the first number past "all channels" and -1 the last one below channel 0. The other two
  // lie far outside, where a missing check would index well beyond the table.
  for (int16_t channel : {int16_t{17}, int16_t{-1}, int16_t{100}, int16_t{-32768}}) {
    SCOPED_TRACE(channel);
    SetTuning(*synth, channel, 25);
    SetReverbLevel(*synth, channel, 40);
    SetChorusLevel(*synth, channel, 40);
    SendProgramChange(*synth, channel, 5);
    EXPECT_EQ(GetTuning(*synth, channel), 0);
  }
  SendProgramChange(*synth, 16, 5);  // program changes have no "all channels"
  EXPECT_TRUE(MainShort().empty());
  EXPECT_EQ(synth->m_tuning, before);
  // A valid channel still answers its own value after all the refused calls.
  EXPECT_EQ(GetTuning(*synth, 5), 40);
}

// --- Levels and program change.

TEST_F(ControlsTest, LevelsGoToOneChannelOrToAllSixteen) {
  Start();
  // Channel 16 again means all channels. Levels need one message per channel, so sixteen go out:
  // controller 0x5B (91) with 0x28, which is 40.
  SetReverbLevel(*synth, 16, 40);
  auto sent = MainShort();
  ASSERT_EQ(sent.size(), 16u);
  for (uint8_t c = 0; c < 16; ++c) EXPECT_EQ(sent[c], (Bytes{uint8_t(0xB0 + c), 0x5B, 0x28}));
  emu->ClearLog();
  SetChorusLevel(*synth, 2, 100);
  EXPECT_EQ(MainShort(), (std::vector<Bytes>{{0xB2, 0x5D, 0x64}}));
  // 93 is 0x5D, the chorus controller, in decimal.
  EXPECT_EQ(emu->controller(2, 93), 100);
}

TEST_F(ControlsTest, ProgramChangeSelectsTheBankAndResetsIt) {
  Start();
  struct Case {
    int16_t channel, program;
    // The program is split into bank and program by 128. 300 is 2 * 128 + 44, so bank 0x02 is
    // selected, program 0x2C is sent, and the bank goes back to 0 so that it does not carry over
    // to later program changes.
    std::vector<Bytes> sent;
  } cases[] = {
      {0, 5, {{0xB0, 0x00, 0x00}, {0xC0, 0x05}, {0xB0, 0x00, 0x00}}},
      {9, 130, {{0xB9, 0x00, 0x01}, {0xC9, 0x02}, {0xB9, 0x00, 0x00}}},
      {15, 300, {{0xBF, 0x00, 0x02}, {0xCF, 0x2C}, {0xBF, 0x00, 0x00}}},
  };
  for (const auto& c : cases) {
    emu->ClearLog();
    SendProgramChange(*synth, c.channel, c.program);
    EXPECT_EQ(MainShort(), c.sent) << c.program;
    // The emulator reports bank and program as one number and still gives 300 after the bank was
    // reset, so the bank counts at the moment of the program change.
    EXPECT_EQ(emu->program(c.channel), c.program);
  }
}

TEST_F(ControlsTest, DataValuesOutsideSevenBitsAreRefusedWithNothingSentOrKept) {
  Start();
  SetReverbPreset(*synth, 4);
  SetChorusPreset(*synth, 5);
  SetDaughterReverbPreset(*synth, 6);
  SetDaughterChorusPreset(*synth, 7);
  emu->ClearLog();
  struct Control {
    const char* what;
    std::function<void(int16_t)> set;
  };
  const Control controls[] = {
      {"reverb level", [&](int16_t v) { SetReverbLevel(*synth, 3, v); }},
      {"chorus level, all channels", [&](int16_t v) { SetChorusLevel(*synth, 16, v); }},
      {"reverb preset", [&](int16_t v) { SetReverbPreset(*synth, v); }},
      {"chorus preset", [&](int16_t v) { SetChorusPreset(*synth, v); }},
      {"daughterboard reverb level", [&](int16_t v) { SetDaughterReverbLevel(*synth, v); }},
      {"daughterboard chorus level", [&](int16_t v) { SetDaughterChorusLevel(*synth, v); }},
      {"daughterboard reverb preset", [&](int16_t v) { SetDaughterReverbPreset(*synth, v); }},
      {"daughterboard chorus preset", [&](int16_t v) { SetDaughterChorusPreset(*synth, v); }},
  };
  // 240 would open a SysEx on the wire, -1 (0xFF) is a system reset.
  for (const Control& c : controls) {
    for (const int16_t value :
         {int16_t{128}, int16_t{240}, int16_t{255}, int16_t{-1}, int16_t{-32768}, int16_t{32767}}) {
      SCOPED_TRACE(std::string(c.what) + " " + std::to_string(value));
      c.set(value);
      EXPECT_TRUE(emu->Log().empty());
    }
  }
  // Program 16383 is bank 127, program 127: the last one that fits.
  for (const int16_t program : {int16_t{16384}, int16_t{20000}, int16_t{-1}, int16_t{-128}}) {
    SCOPED_TRACE(program);
    SendProgramChange(*synth, 2, program);
    EXPECT_TRUE(emu->Log().empty());
  }
  EXPECT_EQ(synth->m_nReverbPreset, 4);
  EXPECT_EQ(synth->m_nChorusPreset, 5);
  EXPECT_EQ(synth->m_nDaughterReverbPreset, 6);
  EXPECT_EQ(synth->m_nDaughterChorusPreset, 7);
  EXPECT_EQ(Ini("Reverb Preset"), "4");
  EXPECT_EQ(Ini("Chorus Preset"), "5");
  EXPECT_EQ(Ini("Daughterboard Reverb Preset"), "6");
  EXPECT_EQ(Ini("Daughterboard Chorus Preset"), "7");

  // The edges of the range still go out.
  SendProgramChange(*synth, 2, 16383);
  SetReverbLevel(*synth, 3, 127);
  SetDaughterChorusPreset(*synth, 0);
  EXPECT_EQ(MainShort(),
            (std::vector<Bytes>{
                {0xB2, 0x00, 0x7F}, {0xC2, 0x7F}, {0xB2, 0x00, 0x00}, {0xB3, 0x5B, 0x7F}}));
  EXPECT_EQ(Ini("Daughterboard Chorus Preset"), "0");
}

// --- Presets.

TEST_F(ControlsTest, ReverbPresetSendsTheParameterAndWritesTheKey) {
  Start();
  SetReverbPreset(*synth, 4);
  // Controllers 0x63 and 0x62 select non-registered parameter 1 and 0x06 carries the preset. One
  // message set on channel 0 is enough, as the preset is not set per channel.
  EXPECT_EQ(MainShort(),
            (std::vector<Bytes>{{0xB0, 0x63, 0x00}, {0xB0, 0x62, 0x01}, {0xB0, 0x06, 0x04}}));
  EXPECT_EQ(emu->nrpn_value(0, 1), 4);
  EXPECT_EQ(synth->m_nReverbPreset, 4);
  EXPECT_EQ(Ini("Reverb Preset"), "4");
  SetChorusPreset(*synth, 6);
  // The chorus preset uses the same sequence with parameter 2.
  EXPECT_EQ(emu->nrpn_value(0, 2), 6);
  EXPECT_EQ(Ini("Chorus Preset"), "6");
}

TEST_F(ControlsTest, PresetWithTheMainOutputClosedIsOnlyStored) {
  Start();
  // From here on the synth has no main output, while the CSynth object stays registered and
  // usable.
  synth->ClosePorts();
  SetChorusPreset(*synth, 3);
  EXPECT_EQ(synth->m_nChorusPreset, 3);
  // For the main presets the key is written only when the port is open, so the member and the
  // settings file may differ after this call. The daughterboard presets behave differently, as the
  // next test shows.
  EXPECT_EQ(Ini("Chorus Preset"), "<absent>");
  EXPECT_TRUE(emu->Log().empty());
}

TEST_F(ControlsTest, DaughterboardPresetsAndLevelsGoToItsOwnPort) {
  Start();
  SetDaughterReverbPreset(*synth, 3);
  SetDaughterChorusPreset(*synth, 5);
  SetDaughterReverbLevel(*synth, 70);
  SetDaughterChorusLevel(*synth, 20);
  EXPECT_EQ(emu->DaughterShort(), (std::vector<Bytes>{{0xB0, 0x63, 0x00},
                                                      {0xB0, 0x62, 0x01},
                                                      {0xB0, 0x06, 0x03},
                                                      {0xB0, 0x63, 0x00},
                                                      {0xB0, 0x62, 0x02},
                                                      {0xB0, 0x06, 0x05},
                                                      {0xB0, 0x5B, 0x46},
                                                      {0xB0, 0x5D, 0x14}}));
  EXPECT_TRUE(MainShort().empty());
  EXPECT_EQ(synth->m_nDaughterReverbPreset, 3);
  EXPECT_EQ(synth->m_nDaughterChorusPreset, 5);
  EXPECT_EQ(Ini("Daughterboard Reverb Preset"), "3");
  EXPECT_EQ(Ini("Daughterboard Chorus Preset"), "5");

  // Without its port nothing goes out, and the presets are still kept and written.
  synth->ClosePorts();
  emu->ClearLog();
  SetDaughterReverbPreset(*synth, 8);
  SetDaughterFxPreset(*synth, 2);
  EXPECT_TRUE(emu->Log().empty());
  EXPECT_EQ(synth->m_nDaughterReverbPreset, 8);
  EXPECT_EQ(Ini("Daughterboard Reverb Preset"), "8");
  EXPECT_EQ(synth->m_nDaughterFxPreset, 2);
  EXPECT_EQ(Ini("Daughterboard FX Preset"), "2");
}

TEST_F(ControlsTest, EffectsPresetsSendTheirCannedBlocksAndWriteTheKey) {
  Start();
  std::vector<CSynth::Exchange> sent;
  synth->m_exchangeObserver = [&](const CSynth::Exchange& e) { sent.push_back(e); };
  struct Case {
    int16_t preset;
    std::vector<uint32_t> lengths;  // the SysEx blocks handed to the daughterboard port
  } cases[] = {
      {0, {30}},
      {1, {30, 2064, 30}},
      {2, {30, 2481, 30}},
      {3, {30, 2481, 30}},
      {4, {30, 2481, 30}},
      {5, {30, 2481, 30}},
      {6, {30, 2481, 30}},
      {7, {30, 2481, 30}},
      {8, {30, 2481, 30}},
      {9, {}},
      {-1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    sent.clear();
    SetDaughterFxPreset(*synth, c.preset);
    std::vector<uint32_t> lengths;
    for (const auto& e : sent) {
      EXPECT_EQ(e.output, synth->m_hDaughterOut);
      lengths.push_back(e.length);
    }
    EXPECT_EQ(lengths, c.lengths);
    EXPECT_EQ(synth->m_nDaughterFxPreset, c.preset);
    EXPECT_EQ(Ini("Daughterboard FX Preset"), std::to_string(c.preset));
  }
  EXPECT_TRUE(MainShort().empty());
}

TEST_F(ControlsTest, EffectsPresetZeroSendsTheLeadInOnly) {
  Start();
  SetDaughterFxPreset(*synth, 0);
  const auto lead_in = FindSysexString(kSysexLeadIn);
  ASSERT_GE(lead_in.size(), 30u);
  EXPECT_EQ(emu->DaughterSysex(),
            (std::vector<Bytes>{Bytes(lead_in.begin(), lead_in.begin() + 15),
                                Bytes(lead_in.begin() + 15, lead_in.begin() + 30)}));
}

TEST(FxPresetBlock, EachPresetHasItsOwnBlock) {
  // Indexed by preset. The numbers do not rise with the preset (7 gives 110, 8 gives 116), so they
  // cannot be computed from an offset. Presets 0 and 9 have no block of their own and give 0.
  const uint16_t expected[] = {0, 112, 114, 115, 119, 117, 118, 110, 116, 0};
  for (int16_t preset = 0; preset <= 9; ++preset) {
    EXPECT_EQ(FxPresetBlock(preset), expected[preset]) << preset;
  }
}

// --- Master volume.

TEST_F(ControlsTest, MasterVolumeGoesThroughTheDriver) {
  Start();
  SetSynthVolume(*synth, 90);
  EXPECT_EQ(emu->master_volume(), 90);
  EXPECT_EQ(synth->m_nMasterVolume, 90);
  emu->set_master_volume(33);
  EXPECT_EQ(GetSynthVolume(*synth), 33);
  EXPECT_EQ(synth->m_nMasterVolume, 33);
  EXPECT_TRUE(emu->Log().empty());              // not a MIDI message
  EXPECT_EQ(Ini("Master Volume"), "<absent>");  // the volume is not remembered
}

TEST_F(ControlsTest, DriverThatDoesNotKnowTheCommandLeavesTheVolumeAsItWas) {
  Start(nullptr, /*driver_knows_volume=*/false);
  SetSynthVolume(*synth, 90);
  // 127 is the emulator's untouched volume. The library still stores the requested 90, and the
  // getter falls back to that stored value when the driver does not answer the command.
  EXPECT_EQ(emu->master_volume(), 127);
  EXPECT_EQ(synth->m_nMasterVolume, 90);
  EXPECT_EQ(GetSynthVolume(*synth), 90);
}

TEST_F(ControlsTest, VolumeWithoutAnOpenInputSendsNoCommand) {
  Start();
  synth->ClosePorts();
  // 40 differs from the 90 requested below, so the checks can tell the emulator's value from the
  // stored one.
  emu->set_master_volume(40);
  SetSynthVolume(*synth, 90);
  EXPECT_EQ(emu->master_volume(), 40);
  EXPECT_EQ(synth->m_nMasterVolume, 90);
  EXPECT_EQ(GetSynthVolume(*synth), 90);
}

// --- Audition.

TEST_F(ControlsTest, AuditionInputMinusOneClosesTheOpenPort) {
  Start("Keyboard In");
  EXPECT_EQ(SelectAuditionInput(app, keyboard), 1);
  EXPECT_NE(app.m_hAuditionIn, 0);
  EXPECT_EQ(SelectAuditionInput(app, -1), 1);
  EXPECT_EQ(app.m_hAuditionIn, 0);
  // Closed indeed: the device can be opened again.
  EXPECT_EQ(SelectAuditionInput(app, keyboard), 1);
  EXPECT_EQ(SelectAuditionInput(app, 99), 0);  // no such device: and the old one is closed
  EXPECT_EQ(app.m_hAuditionIn, 0);
  EXPECT_EQ(SelectAuditionInput(app, 0), 0);  // the synth's own input is in use
}

TEST_F(ControlsTest, AuditionPlaysTheInputOnTheSynthReChannelized) {
  Start("Keyboard In");
  ASSERT_EQ(SelectAuditionInput(app, keyboard), 1);
  // The audition path needs three things: an output handle, the enable switch and, if wanted, a
  // fixed channel that replaces the one in each message.
  app.transport().SETAUDITIONOUTPUT(synth->m_hMidiOut);
  app.transport().ENABLEAUDITION(1);
  ASSERT_EQ(app.transport().SETRECHANNELIZECHANNEL(5), 1);
  // A short message is packed with the status in the lowest byte, then the two data bytes: 0x90,
  // 60, 100.
  const uint32_t note_on = 0x90 | (60 << 8) | (100 << 16);  // channel 1, middle C
  ASSERT_EQ(platform.VirtualMidi().InjectShort(static_cast<uint16_t>(keyboard), note_on), 0);
  // Deliveries have to be waited for before the log is read, or the check could run ahead of the
  // message.
  platform.VirtualMidi().WaitForDeliveries();
  // Only the channel half of the status changes, from 0x90 to 0x95. Note and velocity pass through
  // as they were.
  EXPECT_EQ(MainShort(), (std::vector<Bytes>{{0x95, 60, 100}}));

  // Switched off: nothing more arrives.
  app.transport().ENABLEAUDITION(0);
  platform.VirtualMidi().InjectShort(static_cast<uint16_t>(keyboard), note_on);
  platform.VirtualMidi().WaitForDeliveries();
  // The log was not cleared in between, so the one message is the note played while audition was
  // on.
  EXPECT_EQ(MainShort().size(), 1u);
}

// --- The control exports with a bad index (the library instance has at most four synths).

TEST(SynthControlExports, BadIndexDoesNothingAndAnswersZero) {
  // The two values next to the valid range 0..3.
  for (int16_t index : {int16_t{-1}, int16_t{4}}) {
    SORCOMSETTUNING(index, 0, 50);
    SORCOMSETREVERBPRESET(index, 3);
    EXPECT_EQ(SORCOMGETTUNING(index, 0), 0);
    EXPECT_EQ(SORCOMGETSYNTHVOLUME(index), 0);
    // A freshly scanned synth has reverb preset 1, so 0 here is the answer for a bad index and not
    // a default.
    EXPECT_EQ(SORCOMGETREVERBPRESET(index), 0);
    EXPECT_EQ(SORCOMGETCHORUSPRESET(index), 0);
    EXPECT_EQ(SORCOMGETDAUGHTERBOARDREVERBPRESET(index), 0);
    EXPECT_EQ(SORCOMGETDAUGHTERBOARDCHORUSPRESET(index), 0);
  }
  // This export takes a device number and no synth index, so -1 is a valid request to close the
  // input and succeeds.
  EXPECT_EQ(SORCOMSELECTAUDITIONINPUT(-1), 1);
  EXPECT_EQ(SORCOMSETRECHANNELIZECHANNEL(99), 0);
}

// --- The busy flag of the exports, on the library instance behind them.

class ExportsBusyFlagTest : public ::testing::Test {
 protected:
  // These tests share one library instance with every other test in the process that uses the
  // exports, so each must leave it as it found it. Unlike ControlsTest, the fixture does not hold
  // the lock between calls: the exports take it themselves.
  void SetUp() override {
    ASSERT_GE(SORCOMGETSORVELLOSYNTHCOUNT(), 1);  // the first use scans the default devices
    // The emulated devices exist only on the Posix platform, so the cast must succeed before the
    // emulator can be reached.
    auto* posix = dynamic_cast<PosixPlatform*>(&app.platform());
    ASSERT_NE(posix, nullptr);
    emu = posix->VirtualMidi().EmulatedSynth(0);
    ASSERT_NE(emu, nullptr);
    synth = app.Synth(0);
    ASSERT_NE(synth, nullptr);
  }
  int16_t Busy() {
    // Takes the lock just for the read and drops it on return, so the next export is not held up
    // by the test.
    TaskGuard guard(app.lock());
    return app.m_bBusy;
  }

  CSorcomApp& app = LibraryInstance();
  sorcom_emu::Synth* emu = nullptr;
  CSynth* synth = nullptr;
};

TEST_F(ExportsBusyFlagTest, ControlsWaitForAnotherClientsOperationToLetGo) {
  struct Case {
    const char* what;
    std::function<void()> call;
    bool sends;  // a MIDI message reaches the synth once the control goes ahead
  } cases[] = {
      {"SETSYNTHVOLUME", [] { SORCOMSETSYNTHVOLUME(0, 100); }, false},
      {"GETSYNTHVOLUME", [] { SORCOMGETSYNTHVOLUME(0); }, false},
      {"SETTUNING", [] { SORCOMSETTUNING(0, 3, 100); }, true},
      {"GETTUNING", [] { SORCOMGETTUNING(0, 3); }, false},
      {"SENDPROGRAMCHANGE", [] { SORCOMSENDPROGRAMCHANGE(0, 0, 5); }, true},
      {"SETREVERBLEVEL", [] { SORCOMSETREVERBLEVEL(0, 2, 40); }, true},
      {"SETREVERBPRESET", [] { SORCOMSETREVERBPRESET(0, 4); }, true},
      {"GETREVERBPRESET", [] { SORCOMGETREVERBPRESET(0); }, false},
      {"SETCHORUSLEVEL", [] { SORCOMSETCHORUSLEVEL(0, 2, 40); }, true},
      {"SETCHORUSPRESET", [] { SORCOMSETCHORUSPRESET(0, 2); }, true},
      {"GETCHORUSPRESET", [] { SORCOMGETCHORUSPRESET(0); }, false},
      {"SETDAUGHTERBOARDFXPRESET", [] { SORCOMSETDAUGHTERBOARDFXPRESET(0, 0); }, true},
      {"SETDAUGHTERBOARDREVERBLEVEL", [] { SORCOMSETDAUGHTERBOARDREVERBLEVEL(0, 30); }, true},
      {"SETDAUGHTERBOARDREVERBPRESET", [] { SORCOMSETDAUGHTERBOARDREVERBPRESET(0, 3); }, true},
      {"GETDAUGHTERBOARDREVERBPRESET", [] { SORCOMGETDAUGHTERBOARDREVERBPRESET(0); }, false},
      {"SETDAUGHTERBOARDCHORUSLEVEL", [] { SORCOMSETDAUGHTERBOARDCHORUSLEVEL(0, 30); }, true},
      {"SETDAUGHTERBOARDCHORUSPRESET", [] { SORCOMSETDAUGHTERBOARDCHORUSPRESET(0, 3); }, true},
      {"GETDAUGHTERBOARDCHORUSPRESET", [] { SORCOMGETDAUGHTERBOARDCHORUSPRESET(0); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    emu->ClearLog();
    {
      // Another operation holds the busy flag for 150 milliseconds. The block ends before the
      // checks below, so they see the state after both operations are finished.
      BusyHolder other(app, 150);
      c.call();
      // A control that ignored the flag would return well before the 150 milliseconds were over,
      // and done() would still be false.
      EXPECT_TRUE(other.done());  // it went ahead only once the other operation let go
    }
    // Shows that a control which waited then did its work instead of giving up. The volume calls
    // send nothing because they go through the driver, and the getters only read.
    EXPECT_EQ(!emu->Log().empty(), c.sends);
    EXPECT_EQ(Busy(), 0);
  }
}

TEST_F(ExportsBusyFlagTest, ControlsHoldTheFlagWhileTheyRunAndReportsLeaveItAlone) {
  // The observer runs inside the exports, with the library lock held.
  std::vector<int16_t> seen;
  auto observe = [&](std::function<void(const CSynth::Exchange&)> observer) {
    // The observer belongs to the shared synth, so it is swapped under the lock. The guard ends
    // with the lambda, before the exports that need the lock are called.
    TaskGuard guard(app.lock());
    synth->m_exchangeObserver = std::move(observer);
  };
  // The member is read directly here, since the export that triggers the observer already holds
  // the lock.
  observe([&](const CSynth::Exchange&) { seen.push_back(app.m_bBusy); });
  SORCOMSETDAUGHTERBOARDFXPRESET(0, 0);  // the lead-in goes out as one exchange
  SORCOMREPORTVERSIONINFO(0);
  // The synth outlives this test, so the observer must be removed before the local vector it
  // refers to goes away.
  observe(nullptr);
  // One entry per call: the preset's exchange saw the flag set, the version report's exchange saw
  // it clear.
  EXPECT_EQ(seen, (std::vector<int16_t>{1, 0}));
  EXPECT_EQ(Busy(), 0);
}

TEST_F(ExportsBusyFlagTest, ReportsAndAuditionGoAheadWhileTheFlagIsHeld) {
  // Six different bytes, so that a swapped or missing one would be noticed.
  const std::array<uint8_t, 6> version = {1, 2, 3, 4, 5, 6};
  emu->set_version(version);
  emu->set_configuration(5, 6);  // not above 100000: the library's limit stays as it is
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"REPORTVERSIONINFO",
       [&] {
         const SorcomVersionInfo info = SORCOMREPORTVERSIONINFO(0);
         EXPECT_TRUE(std::equal(version.begin(), version.end(), info.bytes));
       }},
      {"REPORTCONFIGURATION",
       [] {
         uint32_t first = 0, second = 0;
         EXPECT_EQ(SORCOMREPORTCONFIGURATION(0, &first, &second), 0);
         EXPECT_EQ(first, 5u);
         EXPECT_EQ(second, 6u);
       }},
      {"REPORTFREEMEMORY",
       [&] {
         uint32_t patch = 0, sample = 0;
         EXPECT_EQ(SORCOMREPORTFREEMEMORY(0, &patch, &sample), 0);
         EXPECT_EQ(patch, emu->free_patch_memory());
         EXPECT_EQ(sample, emu->free_sample_memory());
       }},
      {"SELECTAUDITIONINPUT", [] { EXPECT_EQ(SORCOMSELECTAUDITIONINPUT(-1), 1); }},
      {"SELECTAUDITIONOUTPUT", [] { SORCOMSELECTAUDITIONOUTPUT(0); }},
      {"ENABLEAUDITION",
       [&] {
         SORCOMENABLEAUDITION(1);
         // Guards only the read. The export above has already returned, and the lock is free again
         // when the lambda ends.
         TaskGuard guard(app.lock());
         EXPECT_EQ(app.m_bAudition, 1);
       }},
      {"SETRECHANNELIZECHANNEL", [] { EXPECT_EQ(SORCOMSETRECHANNELIZECHANNEL(5), 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Held for well under the ten seconds of the bounded wait: an export that waited
    // would go ahead only after the other operation let go.
    BusyHolder other(app, 2000);
    c.call();
    // The call returned while the other operation was still running, so the export did not wait
    // for the flag.
    EXPECT_FALSE(other.done());
    // The export must not clear the flag either, or a third client could start while the first is
    // still at work.
    EXPECT_EQ(Busy(), 1);  // still the other operation's
  }
  // Audition as it was for the other tests of this instance.
  SORCOMENABLEAUDITION(0);
  SORCOMSETRECHANNELIZECHANNEL(-1);
  // Taken after the two exports above, which lock for themselves. The output handle that
  // SELECTAUDITIONOUTPUT set is then put back to 0 directly on the transport.
  TaskGuard guard(app.lock());
  app.transport().SETAUDITIONOUTPUT(0);
}

}  // namespace
}  // namespace sorcom
