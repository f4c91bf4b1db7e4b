// Faults aimed at one exchange or a few, for testing a library that must cope with a
// synth failing in the middle of an operation: one query or get failed, a number of puts
// (of one kind) refused, free memory set exactly, an item changed right after its query
// was answered, a download refused or cut.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "emulator/emulator_frames.h"
#include "emulator/seven_bit.h"
#include "emulator/synth.h"

namespace sorcom_emu {
namespace {

using Bytes = std::vector<uint8_t>;
using frames::DownloadHeader;
using frames::Frame;
using frames::Record;
using frames::Selector;

class EmuTargetedFaultTest : public testing::Test {
 protected:
  EmuTargetedFaultTest() {
    synth_.SetReplySink([this](Bytes reply) { replies_.push_back(std::move(reply)); });
    synth_.PutRamItem(Record(2, 9, 24, 0x33));
    synth_.PutRamItem(Record(2, 10, 24, 0x44));
  }
  bool Send(const Bytes& b) { return synth_.ReceiveLong(Port::kMain, b.data(), b.size()); }
  // The one reply to a get of sample header `number`, or nothing.
  std::optional<Bytes> GetHeader(uint16_t number) {
    replies_.clear();
    Send(Frame(2, Selector(2, number, 46)));
    if (replies_.empty()) return std::nullopt;
    EXPECT_EQ(replies_.size(), 1u);
    return replies_[0];
  }

  Synth synth_;
  std::vector<Bytes> replies_;
};

TEST_F(EmuTargetedFaultTest, AnExchangeFaultHitsOnlyTheNextMatchingRequest) {
  const Bytes healthy = *GetHeader(9);
  synth_.FailNextExchange(2, 2, 9, Fault::kSilent);
  synth_.FailNextExchange(2, 2, 10, Fault::kShortReply);
  // A query of the same item and a get of another number are not hit.
  replies_.clear();
  Send(Frame(1, Selector(2, 9, 46)));
  EXPECT_EQ(replies_.size(), 1u);
  EXPECT_EQ(GetHeader(9), std::nullopt);  // silent, once
  EXPECT_EQ(GetHeader(9), healthy);       // then answered again
  const std::optional<Bytes> cut = GetHeader(10);
  ASSERT_TRUE(cut.has_value());
  EXPECT_EQ(cut->size(), (6 + PackedSize(46)) / 2);  // short, once
  EXPECT_NE(cut->back(), 0xF7);
  EXPECT_EQ(GetHeader(10)->size(), 6 + PackedSize(46));
}

TEST_F(EmuTargetedFaultTest, PutRefusalsCountAndKeepToTheirKind) {
  synth_.RefusePuts(2, 3);                            // the next two program puts
  EXPECT_TRUE(Send(Frame(3, Record(1, 20, 10, 0))));  // a keymap goes through
  EXPECT_FALSE(Send(Frame(3, Record(3, 20, 10, 0))));
  EXPECT_TRUE(Send(Frame(6, {0x4A, 0x01, 0x09, 0x00})));  // an alias too
  EXPECT_FALSE(Send(Frame(3, Record(3, 21, 10, 0))));
  EXPECT_TRUE(Send(Frame(3, Record(3, 22, 10, 0))));  // the third is taken
  EXPECT_TRUE(synth_.HasRamItem(1, 20));
  EXPECT_FALSE(synth_.HasRamItem(3, 20));
  EXPECT_FALSE(synth_.HasRamItem(3, 21));
  EXPECT_TRUE(synth_.HasRamItem(3, 22));
  EXPECT_EQ(synth_.AliasTarget(330), 9);

  synth_.RefusePuts(-1, 5);  // every alias put, until stopped
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(Send(Frame(6, {0x4B, 0x01, 0x09, 0x00})));
  EXPECT_TRUE(Send(Frame(3, Record(3, 23, 10, 0))));
  synth_.RefusePuts(0, 0);
  EXPECT_TRUE(Send(Frame(6, {0x4B, 0x01, 0x09, 0x00})));
  EXPECT_EQ(synth_.AliasTarget(331), 9);
  EXPECT_EQ(synth_.ViolationCount(), 0u);
}

TEST_F(EmuTargetedFaultTest, FreeMemoryIsSetExactlyAndThenFollowsUse) {
  synth_.set_free_memory(100, 7);
  EXPECT_EQ(synth_.free_patch_memory(), 100u);
  EXPECT_EQ(synth_.free_sample_memory(), 7u);
  EXPECT_TRUE(Send(Frame(3, Record(3, 1, 18, 0))));  // 40 bytes
  EXPECT_EQ(synth_.free_patch_memory(), 60u);
  EXPECT_TRUE(Send(Frame(3, Record(3, 2, 50, 0))));  // 72 bytes: does not fit
  EXPECT_FALSE(synth_.HasRamItem(3, 2));
  Send(Frame(4, Selector(2, 9, 22)));  // 46 bytes come back
  EXPECT_EQ(synth_.free_patch_memory(), 106u);
  synth_.set_free_memory(0, 0);
  EXPECT_EQ(synth_.free_patch_memory(), 0u);
  EXPECT_EQ(synth_.free_sample_memory(), 0u);
}

TEST_F(EmuTargetedFaultTest, AnItemChangesRightAfterItsQueryWasAnswered) {
  const Bytes changed = Record(2, 9, 24, 0x77);
  synth_.ChangeAfterQuery(2, 9, changed);
  synth_.ChangeAfterQuery(2, 10, std::nullopt);
  const Bytes before = *GetHeader(9);  // a get does not trigger it
  replies_.clear();
  Send(Frame(1, Selector(2, 9, 46)));
  Send(Frame(1, Selector(2, 10, 46)));
  ASSERT_EQ(replies_.size(), 2u);
  // The queries were answered with the items as they were...
  const Bytes old_record = Record(2, 9, 24, 0x33);
  const Bytes old_header(old_record.begin(), old_record.begin() + 22);
  EXPECT_EQ(Unpack7(before.data() + 5, before.size() - 6, 22), old_header);
  EXPECT_EQ(Unpack7(replies_[0].data() + 5, replies_[0].size() - 6, 22), old_header);
  EXPECT_EQ(Unpack7(replies_[1].data() + 5, replies_[1].size() - 6, 22)[0], 2);
  // ...and right after, the one changed and the other is gone.
  EXPECT_EQ(synth_.FindItem(2, 9), changed);
  EXPECT_FALSE(synth_.FindItem(2, 10).has_value());
  // One-shot: the next query changes nothing.
  synth_.PutRamItem(Record(2, 10, 24, 0x44));
  Send(Frame(1, Selector(2, 10, 46)));
  EXPECT_TRUE(synth_.HasRamItem(2, 10));
}

// --- Downloads.

TEST_F(EmuTargetedFaultTest, ADownloadIsRefusedOrCutAndDiscarded) {
  // Header, two blocks of 100 and the trailer, each one transmission: which of them the
  // synth takes under each fault.
  const Bytes block(100, 0x5A);
  Bytes trailer(16, 0);
  trailer.push_back(0xF7);
  const struct {
    const char* what;
    std::optional<uint32_t> cut;  // nothing: refused from the header on
    std::vector<bool> taken;
  } cases[] = {
      {"refused", std::nullopt, {false, false, false, false}},
      {"cut inside the first block", 50, {true, false, false, false}},
      {"cut after the first block", 100, {true, true, false, false}},
      {"cut inside the trailer", 205, {true, true, true, false}},
  };
  uint16_t number = 330;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.cut) {
      synth_.CutNextDownload(*c.cut);
    } else {
      synth_.RefuseNextDownload();
    }
    const std::vector<bool> taken = {Send(DownloadHeader(number, 216)), Send(block), Send(block),
                                     Send(trailer)};
    EXPECT_EQ(taken, c.taken);
    EXPECT_FALSE(synth_.SampleData(number).has_value());
    EXPECT_TRUE(synth_.Log().back().discarded);
    // Spent: the next download is kept whole.
    EXPECT_TRUE(Send(DownloadHeader(number, 116)));
    EXPECT_TRUE(Send(block));
    EXPECT_TRUE(Send(trailer));
    EXPECT_EQ(synth_.SampleData(number), block);
    ++number;
  }
  // A sender that gives the dropped stream up and starts a new request is heard again.
  synth_.CutNextDownload(10);
  EXPECT_TRUE(Send(DownloadHeader(number, 216)));
  EXPECT_FALSE(Send(block));
  replies_.clear();
  EXPECT_TRUE(Send({0xF0, 0x07, 0x21, 0x01, 0x0A, 0xF7}));
  EXPECT_EQ(replies_.size(), 1u);
  EXPECT_EQ(synth_.ViolationCount(), 0u);
}

TEST_F(EmuTargetedFaultTest, AnOlderSynthIgnoresTheClearMemoryMessage) {
  const Bytes clear = {0xF0, 0x07, 0x21, 0x01, 0x0D, 0xF7};
  const struct {
    std::array<uint8_t, 6> version;
    bool cleared;
  } cases[] = {
      {{0x00, 0x01, 0, 0, 0, 0}, false},  // 0x0100
      {{0xFF, 0x00, 0, 0, 0, 0}, false},  // 0x00FF
      {{0x01, 0x01, 0, 0, 0, 0}, true},   // 0x0101
      {{0x00, 0x02, 0, 0, 0, 0}, true},
  };
  for (const auto& c : cases) {
    synth_.PutRamItem(Record(3, 1, 10, 0));
    synth_.set_version(c.version);
    EXPECT_TRUE(Send(clear));
    EXPECT_EQ(synth_.HasRamItem(3, 1), !c.cleared) << int(c.version[1]) << int(c.version[0]);
    // Item by item, every version empties its memory.
    Send(Frame(4, Selector(3, 1, 22)));
    EXPECT_FALSE(synth_.HasRamItem(3, 1));
  }
  EXPECT_EQ(synth_.ViolationCount(), 0u);
}

}  // namespace
}  // namespace sorcom_emu
