// The emulated synth's faults: silence, refused puts, cut and garbled replies; and its
// use from two threads at once.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "emulator/emulator_frames.h"
#include "emulator/seven_bit.h"
#include "emulator/synth.h"

namespace sorcom_emu {
namespace {

using Bytes = std::vector<uint8_t>;

using frames::Frame;

// Builds a 40-byte record of kind 3. Kind, number and data length are little-endian pairs, and the
// length 18 counts what follows the 22-byte item header: 22 + 18 = 40. Number 300 (0x012C) would
// be stored as 2C 01.
Bytes Program(uint16_t number) {
  Bytes r(40, 0x6D);
  r[0] = 3;
  r[1] = 0;
  r[2] = static_cast<uint8_t>(number);
  r[3] = static_cast<uint8_t>(number >> 8);
  r[4] = 18;
  r[5] = 0;
  return r;
}

class EmuSynthFaultTest : public testing::Test {
 protected:
  EmuSynthFaultTest() {
    // The sink runs during Send, so a test can read replies_ as soon as Send returns. The lock
    // matters in the two-thread test, where replies arrive on the sender's thread.
    synth_.SetReplySink([this](Bytes reply) {
      std::lock_guard<std::mutex> lock(mu_);
      replies_.push_back(std::move(reply));
    });
    // Stored directly instead of sent, so it adds no entry to the log that the tests count. It
    // gives the query, get and delete requests an item to find.
    synth_.PutRamItem(Program(12));
  }
  bool Send(const Bytes& b) { return synth_.ReceiveLong(Port::kMain, b.data(), b.size()); }

  // The requests that are answered, with the length of their healthy reply.
  struct Request {
    Bytes frame;
    size_t reply_size;
  };
  std::vector<Request> Requests() const {
    Bytes selector(28, 0);
    selector[0] = 3;
    selector[2] = 12;
    // Each reply is five leading bytes, the packed data and F7. A query returns the 22-byte
    // header, packed to 26, so 32 in all; the version is 6 bytes packed to 7, so 13; the last two
    // reports are 8 bytes packed to 10, so 16.
    return {{Frame(1, selector), 32},
            {Frame(2, selector), 6 + PackedSize(40)},
            {{0xF0, 0x07, 0x21, 0x01, 0x0A, 0xF7}, 13},
            {{0xF0, 0x07, 0x21, 0x01, 0x0B, 0xF7}, 16},
            {{0xF0, 0x07, 0x21, 0x01, 0x0C, 0xF7}, 16}};
  }

  Synth synth_;
  std::mutex mu_;
  std::vector<Bytes> replies_;
};

TEST_F(EmuSynthFaultTest, HealthySynthAnswersEveryRequestInFull) {
  for (const Request& r : Requests()) {
    replies_.clear();
    Send(r.frame);
    ASSERT_EQ(replies_.size(), 1u);
    EXPECT_EQ(replies_[0].size(), r.reply_size);
    EXPECT_EQ(replies_[0][4], r.frame[4]);
  }
}

TEST_F(EmuSynthFaultTest, SilentSynthNeverAnswersButStillObeys) {
  synth_.set_fault(Fault::kSilent);
  for (const Request& r : Requests()) EXPECT_TRUE(Send(r.frame));
  EXPECT_TRUE(replies_.empty());
  EXPECT_TRUE(Send(Frame(3, Program(13))));
  EXPECT_TRUE(synth_.HasRamItem(3, 13));
}

TEST_F(EmuSynthFaultTest, ShortRepliesAreCutToHalfWithoutF7) {
  synth_.set_fault(Fault::kShortReply);
  for (const Request& r : Requests()) {
    replies_.clear();
    Send(r.frame);
    ASSERT_EQ(replies_.size(), 1u);
    const Bytes& reply = replies_[0];
    // Integer division rounds down: the 13-byte version reply is cut to 6 bytes, the 32-byte query
    // reply to 16.
    EXPECT_EQ(reply.size(), r.reply_size / 2);
    EXPECT_EQ(reply[0], 0xF0);
    for (uint8_t b : reply) EXPECT_NE(b, 0xF7);
  }
}

TEST_F(EmuSynthFaultTest, GarbledRepliesKeepTheFrameButNotTheContent) {
  synth_.set_fault(Fault::kGarbledReply);
  for (const Request& r : Requests()) {
    replies_.clear();
    Send(r.frame);
    ASSERT_EQ(replies_.size(), 1u);
    const Bytes& reply = replies_[0];
    ASSERT_EQ(reply.size(), r.reply_size);
    EXPECT_EQ(reply.front(), 0xF0);
    EXPECT_EQ(reply.back(), 0xF7);
    // The echoed command is wrong but still a legal data byte, while the content after it has the
    // high bit set, which packed data never has.
    EXPECT_NE(reply[4], r.frame[4]);
    EXPECT_LT(reply[4], 0x80);
    for (size_t k = 5; k + 1 < reply.size(); ++k) {
      EXPECT_GE(reply[k], 0x80) << k;
      EXPECT_NE(reply[k], 0xF0) << k;
      EXPECT_NE(reply[k], 0xF7) << k;
    }
  }
}

TEST_F(EmuSynthFaultTest, RefusedPutsFailTheSendAndStoreNothing) {
  synth_.set_fault(Fault::kRefusePuts);
  const uint32_t free_before = synth_.free_patch_memory();
  EXPECT_FALSE(Send(Frame(3, Program(20))));
  EXPECT_FALSE(Send(Frame(6, {0x4A, 0x01, 0x10, 0x00})));
  // A put split in two is refused from its first transmission on.
  const Bytes put = Frame(3, Program(21));
  // Ten bytes already include the command at index 4, so the synth can tell that this is a put
  // before its F7 arrives.
  EXPECT_FALSE(synth_.ReceiveLong(Port::kMain, put.data(), 10));
  EXPECT_FALSE(synth_.ReceiveLong(Port::kMain, put.data() + 10, put.size() - 10));
  EXPECT_FALSE(synth_.HasRamItem(3, 20));
  EXPECT_FALSE(synth_.HasRamItem(3, 21));
  EXPECT_FALSE(synth_.AliasTarget(330).has_value());
  EXPECT_EQ(synth_.free_patch_memory(), free_before);

  // Everything else still goes through.
  Bytes selector(22, 0);
  selector[0] = 3;
  selector[2] = 12;
  EXPECT_TRUE(Send(Frame(4, selector)));
  EXPECT_FALSE(synth_.HasRamItem(3, 12));
  EXPECT_TRUE(Send({0xF0, 0x07, 0x21, 0x01, 0x0C, 0xF7}));
  EXPECT_EQ(replies_.size(), 1u);

  const std::vector<LoggedMessage> log = synth_.Log();
  // Three refused puts, the delete and the report. The split put counts once, although both of its
  // transmissions failed.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_TRUE(log[0].discarded);
  EXPECT_TRUE(log[1].discarded);
  EXPECT_TRUE(log[2].discarded);
  EXPECT_FALSE(log[3].discarded);

  synth_.set_fault(Fault::kNone);
  EXPECT_TRUE(Send(Frame(3, Program(20))));
  EXPECT_TRUE(synth_.HasRamItem(3, 20));
}

TEST_F(EmuSynthFaultTest, TwoThreadsSendAndInspectAtOnce) {
  std::thread sender([this] {
    for (uint16_t n = 100; n < 300; ++n) {
      Send(Frame(3, Program(n)));
      // The status is in the low byte, then the controller number, then the value: n = 100 gives
      // 0x006407B0, controller 7 on channel 0 set to 100.
      synth_.ReceiveShort(Port::kMain, 0xB0 | (static_cast<uint32_t>(n & 0x7F) << 16) | (7u << 8));
      Send({0xF0, 0x07, 0x21, 0x01, 0x0C, 0xF7});
    }
  });
  // Inspect while the sender runs; the counts seen can only grow.
  size_t seen = 0;
  for (int k = 0; k < 500; ++k) {
    const size_t now = synth_.RamItemCount();
    EXPECT_GE(now, seen);
    seen = now;
    // The sender logs three messages in each of its 200 rounds, so 600 is the ceiling at any
    // moment.
    EXPECT_LE(synth_.Log().size(), 600u);
    synth_.controller(0, 7);
  }
  sender.join();
  // The 200 programs sent plus program 12 from the fixture.
  EXPECT_EQ(synth_.RamItemCount(), 201u);
  std::lock_guard<std::mutex> lock(mu_);
  EXPECT_EQ(replies_.size(), 200u);
}

}  // namespace
}  // namespace sorcom_emu
