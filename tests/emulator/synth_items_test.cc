// The emulated synth's item commands through the wire bytes: query, get, put, delete,
// aliases, the reports, ROM and RAM, free patch memory, and message reassembly.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "emulator/emulator_frames.h"
#include "emulator/seven_bit.h"
#include "emulator/synth.h"

namespace sorcom_emu {
namespace {

using Bytes = std::vector<uint8_t>;

using frames::Frame;
using frames::Record;
using frames::Selector;

// Drives one synth through raw messages and keeps its replies. Ask and the helpers on top of it
// check the reply's frame and unpack its data, so the tests can compare plain item bytes.
class EmuSynthItemsTest : public testing::Test {
 protected:
  EmuSynthItemsTest() {
    synth_.SetReplySink([this](Bytes reply) { replies_.push_back(std::move(reply)); });
  }

  // The result tells whether the transmission was accepted, not whether it was obeyed: ignored and
  // malformed messages return true as well.
  bool Send(const Bytes& bytes) {
    return synth_.ReceiveLong(Port::kMain, bytes.data(), bytes.size());
  }

  // Sends a request and returns the unpacked data of its one reply.
  Bytes Ask(uint8_t command, const Bytes& payload, size_t reply_size) {
    // Earlier replies are dropped first, so the count below belongs to this request alone.
    replies_.clear();
    Send(Frame(command, payload));
    EXPECT_EQ(replies_.size(), 1u);
    // EXPECT does not stop the function, so this return and the size check below keep a failed
    // test from reading past the end of a missing or short reply.
    if (replies_.empty()) return {};
    const Bytes& r = replies_.front();
    EXPECT_GE(r.size(), 6u);
    if (r.size() < 6) return {};
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 5), (Bytes{0xF0, 0x07, 0x21, 0x01, command}));
    EXPECT_EQ(r.back(), 0xF7);
    // Skips the five leading bytes and leaves out the closing F7; what remains is the packed data.
    return Unpack7(r.data() + 5, r.size() - 6, reply_size);
  }

  Bytes Get(uint8_t kind, uint16_t number, size_t size) {
    return Ask(2, Selector(kind, number, 28), size);
  }
  Bytes Query(uint8_t kind, uint16_t number) { return Ask(1, Selector(kind, number, 28), 22); }
  std::pair<uint32_t, uint32_t> FreeMemory() {
    const Bytes m = Ask(12, {}, 8);
    if (m.size() != 8) return {0, 0};
    // Reads a little-endian value. The top byte is widened to unsigned before its shift, since a
    // byte of 0x80 or more shifted by 24 as an int would reach the sign bit.
    auto u32 = [&](size_t o) {
      return static_cast<uint32_t>(m[o] | (m[o + 1] << 8) | (m[o + 2] << 16)) |
             (static_cast<uint32_t>(m[o + 3]) << 24);
    };
    // Patch memory comes first in the report, sample memory second.
    return {u32(0), u32(4)};
  }

  Synth synth_;
  std::vector<Bytes> replies_;
};

TEST_F(EmuSynthItemsTest, QueryOfAnAbsentProgramAnswersAZeroHeader) {
  // Query program 0x0105 with a 28-byte selector, packed by hand: 38 bytes in all.
  const Bytes query = {0xF0, 0x07, 0x21, 0x01, 0x01, 0x01, 0x40, 0x00, 0x50, 0x08, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                       0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7};
  ASSERT_TRUE(Send(query));
  ASSERT_EQ(replies_.size(), 1u);
  Bytes expected = {0xF0, 0x07, 0x21, 0x01, 0x01};
  expected.insert(expected.end(), 26, 0x00);
  expected.push_back(0xF7);
  EXPECT_EQ(replies_[0], expected);
}

TEST_F(EmuSynthItemsTest, PutThenQueryAndGetGiveTheRecordBack) {
  const Bytes program = Record(3, 0x0105, 56, 0xC3);  // 78 bytes: 90 packed
  const Bytes put = Frame(3, program);
  ASSERT_EQ(put.size(), 96u);
  EXPECT_TRUE(Send(put));
  EXPECT_TRUE(replies_.empty());  // a put is not answered

  EXPECT_TRUE(synth_.HasRamItem(3, 0x0105));
  EXPECT_EQ(synth_.FindItem(3, 0x0105), program);
  // A query returns only the 22-byte header of the stored record; the get below returns all 78
  // bytes.
  EXPECT_EQ(Query(3, 0x0105), Bytes(program.begin(), program.begin() + 22));
  EXPECT_EQ(Get(3, 0x0105, program.size()), program);
  // Another kind under the same number is a different item.
  EXPECT_EQ(Query(1, 0x0105), Bytes(22, 0));
}

TEST_F(EmuSynthItemsTest, GetOfAnAbsentItemAnswersAZeroHeader) {
  replies_.clear();
  Send(Frame(2, Selector(1, 200, 532)));
  ASSERT_EQ(replies_.size(), 1u);
  // The length of the selector does not matter here: 532 bytes are asked with, yet an absent item
  // gets only the packed 22-byte header.
  EXPECT_EQ(replies_[0].size(), 6u + 26u);
  EXPECT_EQ(Unpack7(replies_[0].data() + 5, replies_[0].size() - 6), Bytes(22, 0));
}

TEST_F(EmuSynthItemsTest, DeleteRemovesTheItemOfItsKindOrTheAlias) {
  synth_.PutRamItem(Record(1, 7, 10, 1));
  synth_.PutRamItem(Record(2, 7, 24, 2));
  synth_.PutRamItem(Record(3, 7, 6, 3));
  // Both numbers are little-endian: alias 7 plays 40 + 1 * 256 = 296. Items and alias share the
  // number 7, so only the kind in a delete tells them apart.
  Send(Frame(6, {7, 0, 40, 1}));
  ASSERT_EQ(synth_.AliasTarget(7), 296);

  const uint32_t full = synth_.free_patch_memory();
  Send(Frame(4, Selector(2, 7, 22)));
  EXPECT_FALSE(synth_.HasRamItem(2, 7));
  EXPECT_TRUE(synth_.HasRamItem(1, 7));
  EXPECT_TRUE(synth_.HasRamItem(3, 7));
  // The deleted record held a 22-byte header and 24 data bytes, and all 46 come back.
  EXPECT_EQ(synth_.free_patch_memory(), full + 46);
  EXPECT_EQ(synth_.AliasTarget(7), 296);

  // Kind 5 in a delete selects the alias and leaves the items of that number alone.
  Send(Frame(4, Selector(5, 7, 22)));
  EXPECT_FALSE(synth_.AliasTarget(7).has_value());
  EXPECT_EQ(synth_.RamItemCount(), 2u);
}

TEST_F(EmuSynthItemsTest, AliasPutReplacesAndDeleteOfAnUnknownAliasIsHarmless) {
  // Alias 0x014A plays 0x0010: packed by hand.
  ASSERT_TRUE(Send({0xF0, 0x07, 0x21, 0x01, 0x06, 0x25, 0x00, 0x22, 0x00, 0x00, 0xF7}));
  EXPECT_EQ(synth_.AliasTarget(0x014A), 0x0010);
  Send(Frame(6, {0x4A, 0x01, 0x20, 0x00}));
  EXPECT_EQ(synth_.AliasTarget(0x014A), 0x0020);
  // A second put for the same number overwrites the target and adds no entry.
  EXPECT_EQ(synth_.AliasCount(), 1u);
  Send(Frame(4, Selector(5, 0x0999, 22)));
  EXPECT_EQ(synth_.AliasCount(), 1u);
}

TEST_F(EmuSynthItemsTest, RamShadowsRomAndClearKeepsRom) {
  const Bytes rom = Record(3, 5, 10, 0x11);
  const Bytes ram = Record(3, 5, 12, 0x22);
  synth_.PutRomItem(rom);
  EXPECT_EQ(Get(3, 5, rom.size()), rom);
  EXPECT_FALSE(synth_.HasRamItem(3, 5));
  const uint32_t total = synth_.free_patch_memory();
  EXPECT_EQ(total, 262144u);  // ROM costs no patch memory

  Send(Frame(3, ram));
  EXPECT_EQ(Get(3, 5, ram.size()), ram);
  // The delete reaches only the RAM copy; the ROM item under the same kind and number is
  // untouched.
  Send(Frame(4, Selector(3, 5, 22)));
  EXPECT_EQ(Get(3, 5, rom.size()), rom);  // the ROM item shows again

  Send(Frame(3, ram));
  synth_.PutRamItem(Record(1, 130, 30, 0x33));
  Send(Frame(6, {0x50, 0x01, 0x10, 0x00}));
  // Clears items and aliases held in RAM. The 34-byte program and the 52-byte item give their room
  // back, which is why the free memory returns to its full total.
  Send({0xF0, 0x07, 0x21, 0x01, 0x0D, 0xF7});
  EXPECT_EQ(synth_.RamItemCount(), 0u);
  EXPECT_EQ(synth_.AliasCount(), 0u);
  EXPECT_EQ(synth_.FindItem(3, 5), rom);
  EXPECT_FALSE(synth_.FindItem(1, 130).has_value());
  EXPECT_EQ(synth_.free_patch_memory(), total);
}

TEST_F(EmuSynthItemsTest, FreePatchMemoryFollowsPutsReplacementsAndRefusesWhatDoesNotFit) {
  synth_.set_memory_sizes(200, 1000);
  EXPECT_EQ(FreeMemory(), std::make_pair(200u, 1000u));
  Send(Frame(3, Record(3, 1, 78, 0)));  // 100 bytes
  EXPECT_EQ(FreeMemory(), std::make_pair(100u, 1000u));
  Send(Frame(3, Record(3, 1, 28, 0)));  // replaced by 50 bytes
  EXPECT_EQ(FreeMemory(), std::make_pair(150u, 1000u));
  Send(Frame(3, Record(1, 2, 129, 0)));  // 151 bytes: does not fit
  EXPECT_FALSE(synth_.HasRamItem(1, 2));
  EXPECT_EQ(synth_.free_patch_memory(), 150u);
  Send(Frame(3, Record(1, 2, 128, 0)));  // 150 bytes: exactly fits
  EXPECT_TRUE(synth_.HasRamItem(1, 2));
  EXPECT_EQ(synth_.free_patch_memory(), 0u);
  // Replacing the program by one 50 bytes larger fits because the old one gives its room.
  synth_.set_memory_sizes(250, 1000);
  Send(Frame(3, Record(3, 1, 78, 0)));
  EXPECT_EQ(synth_.FindItem(3, 1)->size(), 100u);
  EXPECT_EQ(synth_.free_patch_memory(), 0u);
}

TEST_F(EmuSynthItemsTest, RecordsThatAreNoItemsAreNotStored) {
  Send(Frame(3, Bytes{3, 0, 1, 0, 0, 0}));  // shorter than an item header
  Send(Frame(3, Record(5, 1, 0, 0)));       // an alias record is no item
  EXPECT_EQ(synth_.RamItemCount(), 0u);
  EXPECT_EQ(synth_.free_patch_memory(), 262144u);
  EXPECT_EQ(synth_.ViolationCount(), 2u);
  synth_.ClearViolations();
  // Stored from outside, they are ignored too.
  synth_.PutRamItem(Bytes{3, 0, 1, 0, 0, 0});
  synth_.PutRamItem(Record(5, 1, 0, 0));
  EXPECT_EQ(synth_.RamItemCount(), 0u);
}

TEST_F(EmuSynthItemsTest, ReportsAnswerTheSetValues) {
  // Defaults, as packed by hand.
  Send({0xF0, 0x07, 0x21, 0x01, 0x0A, 0xF7});
  Send({0xF0, 0x07, 0x21, 0x01, 0x0B, 0xF7});
  Send({0xF0, 0x07, 0x21, 0x01, 0x0C, 0xF7});
  ASSERT_EQ(replies_.size(), 3u);
  EXPECT_EQ(replies_[0],
            (Bytes{0xF0, 0x07, 0x21, 0x01, 0x0A, 0x00, 0x40, 0x20, 0x00, 0x00, 0x00, 0x00, 0xF7}));
  EXPECT_EQ(replies_[1], (Bytes{0xF0, 0x07, 0x21, 0x01, 0x0B, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                                0x00, 0x00, 0x00, 0x00, 0xF7}));
  EXPECT_EQ(replies_[2], (Bytes{0xF0, 0x07, 0x21, 0x01, 0x0C, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00,
                                0x01, 0x00, 0x00, 0x00, 0xF7}));

  synth_.set_version({0x00, 0x01, 0x12, 0x34, 0x56, 0xFF});
  synth_.set_configuration(100001, 0xDEADBEEF);
  EXPECT_EQ(Ask(10, {}, 6), (Bytes{0x00, 0x01, 0x12, 0x34, 0x56, 0xFF}));
  EXPECT_EQ(Ask(11, {}, 8), (Bytes{0xA1, 0x86, 0x01, 0x00, 0xEF, 0xBE, 0xAD, 0xDE}));
}

TEST_F(EmuSynthItemsTest, ForeignAndUnknownMessagesAreLoggedIgnoredAndViolations) {
  const std::vector<Bytes> ignored = {
      {0xF0, 0x41, 0x21, 0x01, 0x0A, 0xF7},        // other manufacturer
      {0xF0, 0x07, 0x22, 0x01, 0x0A, 0xF7},        // other product
      {0xF0, 0x07, 0x21, 0x02, 0x0A, 0xF7},        // other fixed byte
      {0xF0, 0x07, 0x21, 0x01, 0x09, 0xF7},        // unknown command
      {0xF0, 0x07, 0x21, 0xF7},                    // too short
      {0xF0, 0x07, 0x21, 0x01, 0x01, 0x01, 0xF7},  // selector too short to name an item
  };
  for (const Bytes& m : ignored) EXPECT_TRUE(Send(m));
  EXPECT_TRUE(replies_.empty());
  const std::vector<LoggedMessage> log = synth_.Log();
  ASSERT_EQ(log.size(), ignored.size());
  for (size_t k = 0; k < log.size(); ++k) {
    EXPECT_EQ(log[k].bytes, ignored[k]);
    EXPECT_FALSE(log[k].is_short);
    EXPECT_TRUE(log[k].discarded);
    EXPECT_FALSE(log[k].violation.empty());
  }
  EXPECT_EQ(synth_.ViolationCount(), ignored.size());
  synth_.ClearViolations();
}

TEST_F(EmuSynthItemsTest, MessagesSplitAcrossTransmissionsWithShortMessagesBetween) {
  const Bytes program = Record(3, 9, 40, 0x5A);
  const Bytes put = Frame(3, program);
  const Bytes query = Frame(1, Selector(3, 9, 28));
  // The put in three pieces with a channel message between; the last piece also carries
  // the whole query.
  Send(Bytes(put.begin(), put.begin() + 3));
  synth_.ReceiveShort(Port::kMain, 0x00405BB2);  // B2 5B 40
  Send(Bytes(put.begin() + 3, put.begin() + 40));
  // The put is still open after 40 of its 77 bytes, and nothing is stored before its F7.
  EXPECT_FALSE(synth_.HasRamItem(3, 9));
  Bytes rest(put.begin() + 40, put.end());
  rest.insert(rest.end(), query.begin(), query.end());
  Send(rest);

  EXPECT_EQ(synth_.FindItem(3, 9), program);
  EXPECT_EQ(synth_.controller(2, 0x5B), 0x40);
  ASSERT_EQ(replies_.size(), 1u);
  EXPECT_EQ(Unpack7(replies_[0].data() + 5, replies_[0].size() - 6, 22),
            Bytes(program.begin(), program.begin() + 22));
  const std::vector<LoggedMessage> log = synth_.Log();
  ASSERT_EQ(log.size(), 3u);
  // Messages are logged when they are complete, so the channel message comes first although the
  // put began before it.
  EXPECT_TRUE(log[0].is_short);
  EXPECT_EQ(log[0].bytes, (Bytes{0xB2, 0x5B, 0x40}));
  EXPECT_EQ(log[1].bytes, put);
  EXPECT_EQ(log[2].bytes, query);
}

TEST_F(EmuSynthItemsTest, ACutOffMessageIsDiscardedAndTheNextOneObeyed) {
  const Bytes put = Frame(3, Record(3, 4, 10, 0));
  // The put breaks off where the next message starts.
  Bytes wire(put.begin(), put.begin() + 20);
  const Bytes version = {0xF0, 0x07, 0x21, 0x01, 0x0A, 0xF7};
  wire.insert(wire.end(), version.begin(), version.end());
  // The F0 of the version request ends the unfinished put and also opens the next message, so no
  // byte of the request is lost.
  Send(wire);
  EXPECT_FALSE(synth_.HasRamItem(3, 4));
  EXPECT_EQ(replies_.size(), 1u);
  const std::vector<LoggedMessage> log = synth_.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].discarded);
  EXPECT_EQ(log[0].bytes, Bytes(put.begin(), put.begin() + 20));
  EXPECT_FALSE(log[1].discarded);
  // The violation quotes the first 12 bytes of the message in hex and marks the rest with dots.
  EXPECT_EQ(synth_.Violations(),
            std::vector<std::string>{"SysEx cut off by a status byte: " +
                                     std::string("F0 07 21 01 03 01 40 00 40 00 28 00 ...")});
  synth_.ClearViolations();
}

TEST_F(EmuSynthItemsTest, RepliesReachTheSinkWithoutTheLockHeld) {
  // The sink asks the synth again, as the MIDI layer's delivery may; a held lock would
  // deadlock here.
  uint32_t seen = 0;
  synth_.SetReplySink([&](Bytes) { seen = synth_.free_patch_memory(); });
  Send({0xF0, 0x07, 0x21, 0x01, 0x0C, 0xF7});
  // The value starts at 0, so a match also proves that the sink was called.
  EXPECT_EQ(seen, 262144u);
}

}  // namespace
}  // namespace sorcom_emu
