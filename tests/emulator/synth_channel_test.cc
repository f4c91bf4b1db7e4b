// Channel messages on the emulated synth's main port (controllers, fine tuning through
// registered parameter 0/1, effects presets through non-registered parameters, program
// change with bank select) and what the daughterboard port records.
#include <gtest/gtest.h>

#include <vector>

#include "emulator/synth.h"

namespace sorcom_emu {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Msg(uint8_t status, uint8_t data1, uint8_t data2) {
  return status | (data1 << 8) | (data2 << 16);
}

class EmuSynthChannelTest : public testing::Test {
 protected:
  void Cc(int channel, uint8_t number, uint8_t value) {
    synth_.ReceiveShort(Port::kMain, Msg(static_cast<uint8_t>(0xB0 + channel), number, value));
  }
  void Tune(int channel, uint8_t lsb, uint8_t msb) {
    Cc(channel, 100, 1);
    Cc(channel, 101, 0);
    Cc(channel, 38, lsb);
    Cc(channel, 6, msb);
  }

  Synth synth_;
};

TEST_F(EmuSynthChannelTest, FineTuningIsTheFourteenBitRegisteredParameter) {
  const struct {
    uint8_t lsb, msb;
    uint16_t value;
  } cases[] = {{0x00, 0x00, 0},    {0x00, 0x20, 4096}, {0x2E, 0x3F, 8110},
               {0x00, 0x40, 8192}, {0x51, 0x40, 8273}, {0x7F, 0x7F, 16383}};
  for (const auto& c : cases) {
    Tune(3, c.lsb, c.msb);
    EXPECT_EQ(synth_.fine_tuning(3), c.value) << int(c.lsb) << "/" << int(c.msb);
  }
  EXPECT_EQ(synth_.fine_tuning(4), 8192);  // untouched channels stay centred
}

TEST_F(EmuSynthChannelTest, DataEntryGoesToTheParameterSelectedLast) {
  Tune(0, 0x10, 0x50);
  // Selecting a non-registered parameter takes data entry away from the tuning.
  Cc(0, 99, 0);
  Cc(0, 98, 1);
  Cc(0, 6, 4);
  EXPECT_EQ(synth_.nrpn_value(0, 1), 4);
  EXPECT_EQ(synth_.nrpn_value(0, 2), -1);
  EXPECT_EQ(synth_.fine_tuning(0), (0x50 << 7) | 0x10);

  Cc(0, 98, 2);
  Cc(0, 6, 7);
  EXPECT_EQ(synth_.nrpn_value(0, 1), 4);
  EXPECT_EQ(synth_.nrpn_value(0, 2), 7);

  // Another registered parameter (pitch-bend range 0/0) is not the tuning.
  Cc(0, 101, 0);
  Cc(0, 100, 0);
  Cc(0, 6, 12);
  EXPECT_EQ(synth_.fine_tuning(0), (0x50 << 7) | 0x10);
  EXPECT_EQ(synth_.nrpn_value(0, 2), 7);
  // Tuning on one channel does not move another.
  EXPECT_EQ(synth_.fine_tuning(1), 8192);
}

TEST_F(EmuSynthChannelTest, ProgramChangeTakesTheBankSelectInForce) {
  EXPECT_EQ(synth_.program(9), -1);
  synth_.ReceiveShort(Port::kMain, Msg(0xB9, 0x00, 0x01));
  synth_.ReceiveShort(Port::kMain, Msg(0xC9, 0x02, 0x00));
  synth_.ReceiveShort(Port::kMain, Msg(0xB9, 0x00, 0x00));
  EXPECT_EQ(synth_.program(9), 130);
  EXPECT_EQ(synth_.controller(9, 0), 0);
  synth_.ReceiveShort(Port::kMain, Msg(0xC9, 0x05, 0x00));
  EXPECT_EQ(synth_.program(9), 5);
  EXPECT_EQ(synth_.program(0), -1);
}

TEST_F(EmuSynthChannelTest, ControllersAndTheLogKeepWhatWasSent) {
  for (int ch = 0; ch < 16; ++ch) Cc(ch, 0x5B, static_cast<uint8_t>(ch + 20));
  synth_.ReceiveShort(Port::kMain, Msg(0xC0, 0x05, 0x00));
  synth_.ReceiveShort(Port::kMain, Msg(0x90, 0x3C, 0x64));  // a note: logged only
  for (int ch = 0; ch < 16; ++ch) EXPECT_EQ(synth_.controller(ch, 0x5B), ch + 20);
  EXPECT_EQ(synth_.controller(0, 0x5D), 0);

  const std::vector<LoggedMessage> log = synth_.Log();
  ASSERT_EQ(log.size(), 18u);
  EXPECT_EQ(log[15].bytes, (Bytes{0xBF, 0x5B, 35}));
  EXPECT_EQ(log[16].bytes, (Bytes{0xC0, 0x05}));  // a program change is two bytes on the wire
  EXPECT_EQ(log[17].bytes, (Bytes{0x90, 0x3C, 0x64}));
  for (const LoggedMessage& m : log) {
    EXPECT_TRUE(m.is_short);
    EXPECT_EQ(m.port, Port::kMain);
  }
  synth_.ClearLog();
  EXPECT_TRUE(synth_.Log().empty());
  EXPECT_EQ(synth_.controller(15, 0x5B), 35);  // state outlives the log
}

TEST_F(EmuSynthChannelTest, DaughterboardRecordsItsMessagesAndLeavesTheMainStateAlone) {
  // Two canned messages in one transmission, then a third split over two.
  const Bytes lead_in = {0xF0, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x30, 0x11, 0x09,
                         0x0C, 0x00, 0x08, 0x00, 0xF7, 0xF0, 0x00, 0x01, 0x03, 0x00,
                         0x00, 0x00, 0x02, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF7};
  ASSERT_TRUE(synth_.ReceiveLong(Port::kDaughter, lead_in.data(), lead_in.size()));
  const Bytes third = {0xF0, 0x00, 0x01, 0x03, 0x10, 0x20, 0xF7};
  synth_.ReceiveLong(Port::kDaughter, third.data(), 4);
  synth_.ReceiveShort(Port::kDaughter, Msg(0xB0, 91, 40));
  synth_.ReceiveLong(Port::kDaughter, third.data() + 4, third.size() - 4);
  // A frame that the main port would obey does nothing here.
  const Bytes clear = {0xF0, 0x07, 0x21, 0x01, 0x0D, 0xF7};
  Bytes program(22, 0);
  program[0] = 3;
  program[2] = 1;
  synth_.PutRamItem(program);
  synth_.ReceiveLong(Port::kDaughter, clear.data(), clear.size());

  const std::vector<Bytes> sysex = synth_.DaughterSysex();
  ASSERT_EQ(sysex.size(), 4u);
  EXPECT_EQ(sysex[0], Bytes(lead_in.begin(), lead_in.begin() + 15));
  EXPECT_EQ(sysex[1], Bytes(lead_in.begin() + 15, lead_in.end()));
  EXPECT_EQ(sysex[2], third);
  EXPECT_EQ(synth_.DaughterShort(), (std::vector<Bytes>{{0xB0, 91, 40}}));
  EXPECT_EQ(synth_.controller(0, 91), 0);
  EXPECT_EQ(synth_.RamItemCount(), 1u);
}

TEST_F(EmuSynthChannelTest, AnUnterminatedDaughterboardMessageIsKeptAsCutOff) {
  // A block that ends inside a message, followed by the next block.
  const Bytes cut = {0xF0, 0x00, 0x01, 0x03, 0x00, 0x11};
  const Bytes next = {0xF0, 0x00, 0x01, 0x03, 0x00, 0x22, 0xF7};
  synth_.ReceiveLong(Port::kDaughter, cut.data(), cut.size());
  synth_.ReceiveLong(Port::kDaughter, next.data(), next.size());
  const std::vector<LoggedMessage> log = synth_.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].bytes, cut);
  EXPECT_TRUE(log[0].discarded);
  EXPECT_EQ(log[1].bytes, next);
  EXPECT_FALSE(log[1].discarded);
  EXPECT_EQ(synth_.DaughterSysex().size(), 2u);
}

}  // namespace
}  // namespace sorcom_emu
