// The strict synth: every message the library's operations send is obeyed without a
// violation, and every message the protocol does not allow is refused, logged with its
// description and counted, on this synth and in the process-wide record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "emulator/emulator_frames.h"
#include "emulator/synth.h"
#include "emulator/violation_record.h"

namespace sorcom_emu {
namespace {

using Bytes = std::vector<uint8_t>;
using frames::Frame;
using frames::Record;
using frames::Selector;

// These tests feed whole SysEx frames and short messages to an emulated synth and check the
// outcome through its replies, message log, item store and violation list. The fixture's sink
// collects replies, and the tables pair each frame with the result expected of it. Violations
// build up on the synth until cleared, so the tables of refused messages clear them after each
// case to count from zero. The last test follows the same violations into the process-wide record,
// where those cleared on their synth no longer appear. WithByte makes malformed frames by changing
// one byte of a copy; its index is unchecked and must lie inside the buffer.
Bytes WithByte(Bytes b, size_t at, uint8_t value) {
  b[at] = value;
  return b;
}

class EmuSynthStrictTest : public testing::Test {
 protected:
  EmuSynthStrictTest() {
    // The sink captures this and appends to replies_, so a test must clear replies_ before
    // counting what one message caused.
    synth_.SetReplySink([this](Bytes reply) { replies_.push_back(std::move(reply)); });
    // One item of each of kinds 3, 1 and 2, all numbered 9, so the requests below differ by kind
    // and selector size alone.
    synth_.PutRamItem(Record(3, 9, 56, 0x11));
    synth_.PutRamItem(Record(1, 9, 20, 0x22));
    synth_.PutRamItem(Record(2, 9, 24, 0x33));
  }
  // Hands the bytes over as one transmission on the main port and returns whether the synth took
  // it.
  bool Send(const Bytes& b) { return synth_.ReceiveLong(Port::kMain, b.data(), b.size()); }

  Synth synth_;
  std::vector<Bytes> replies_;
};

TEST_F(EmuSynthStrictTest, EveryRequestTheOperationsSendIsObeyed) {
  // The order of rows matters, because they share one synth. The put creates program 10 before the
  // later delete removes it, and the alias is made before it is deleted. Numbers travel low byte
  // first: the alias payload 10, 1, 9, 0 is alias 10 + 1 * 256 = 266 of sample 9, which is why the
  // delete names 266.
  const struct {
    const char* what;
    Bytes frame;
    // Queries, gets and reports are answered once; puts and deletes are obeyed without a reply.
    size_t replies;
  } cases[] = {
      {"query program, 28", Frame(1, Selector(3, 9, 28)), 1},
      {"query keymap, 24", Frame(1, Selector(1, 9, 24)), 1},
      {"query keymap as the finder does, 28", Frame(1, Selector(1, 9, 28)), 1},
      {"query sample header, 46", Frame(1, Selector(2, 9, 46)), 1},
      {"query with an item header, 22", Frame(1, Selector(5, 9, 22)), 1},
      {"get program, 28", Frame(2, Selector(3, 9, 28)), 1},
      {"get keymap, 532", Frame(2, Selector(1, 9, 532)), 1},
      {"get sample header, 46", Frame(2, Selector(2, 9, 46)), 1},
      {"put", Frame(3, Record(3, 10, 56, 0x44)), 0},
      {"put alias", Frame(6, {10, 1, 9, 0}), 0},
      {"delete alias", Frame(4, Selector(5, 266, 22)), 0},
      {"delete sample", Frame(7, {9, 0}), 0},
      {"delete program", Frame(4, Selector(3, 10, 22)), 0},
      {"report version", Frame(10, {}), 1},
      {"report configuration", Frame(11, {}), 1},
      {"report free memory", Frame(12, {}), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    replies_.clear();
    EXPECT_TRUE(Send(c.frame));
    EXPECT_EQ(replies_.size(), c.replies);
    EXPECT_FALSE(synth_.Log().back().discarded);
  }
  // Checked once after the loop, since nothing clears the count between rows; a failure prints the
  // violations themselves.
  EXPECT_EQ(synth_.ViolationCount(), 0u) << testing::PrintToString(synth_.Violations());
  EXPECT_FALSE(synth_.HasRamItem(3, 10));  // put, then deleted
}

TEST_F(EmuSynthStrictTest, MessagesTheProtocolDoesNotAllowAreRefusedAndCounted) {
  const Bytes put = Frame(3, Record(3, 20, 56, 0x44));
  const struct {
    const char* what;
    Bytes frame;
    const char* description;
    size_t count = 1;  // a cut-off message leaves its rest outside any message
  } cases[] = {
      {"query of a program with 24", Frame(1, Selector(3, 9, 24)),
       "query item: a selector of 24 bytes for kind 3"},
      {"query of kind 4", Frame(1, Selector(4, 9, 22)), "a selector of 22 bytes for kind 4"},
      {"get of a keymap with 28", Frame(2, Selector(1, 9, 28)),
       "get item: a selector of 28 bytes for kind 1"},
      {"get of a sample header with 22", Frame(2, Selector(2, 9, 22)), "for kind 2"},
      {"delete with 28", Frame(4, Selector(3, 9, 28)), "delete item: a selector of 28 bytes"},
      {"reserved byte set", Frame(1, WithByte(Selector(3, 9, 28), 1, 1)), "reserved byte 1 is 1"},
      {"padding set", Frame(2, WithByte(Selector(2, 9, 46), 45, 7)),
       "padding byte 45 of the selector is 7"},
      {"name in a query header", Frame(1, WithByte(Selector(3, 9, 22), 6, 'a')), "padding byte 6"},
      {"put claiming more than it carries", Frame(3, WithByte(Record(3, 20, 56, 0), 4, 57)),
       "data length 57 + 22 disagrees with the 78 bytes carried"},
      {"put carrying more than it claims", Frame(3, WithByte(Record(3, 20, 56, 0), 4, 55)),
       "disagrees"},
      {"put of an alias record", Frame(3, Record(5, 20, 0, 0)), "a record of kind 5"},
      {"put shorter than a header", Frame(3, Bytes{3, 0, 20, 0, 0, 0}), "shorter than an item"},
      {"put alias of 6 bytes", Frame(6, {5, 0, 10, 1, 9, 0}), "put alias: 6 bytes"},
      {"delete sample of 4 bytes", Frame(7, {9, 0, 0, 0}), "delete sample: 4 bytes"},
      {"payload on a report", Frame(10, {0}), "report version: 1 bytes"},
      {"payload on clear memory", Frame(13, {0, 0}), "clear memory: 2 bytes"},
      {"unknown command", Frame(9, {}), "unknown command 9"},
      {"packed byte count no record has",
       {0xF0, 0x07, 0x21, 0x01, 0x0A, 0x00, 0xF7},
       "1 packed bytes are not the packing"},
      {"padding bits set in the packing",
       {0xF0, 0x07, 0x21, 0x01, 0x07, 0x00, 0x00, 0x01, 0xF7},
       "3 packed bytes are not the packing"},
      {"high bit in a packed byte", WithByte(put, 20, 0x90), "SysEx cut off by a status byte", 2},
      {"another manufacturer", {0xF0, 0x41, 0x10, 0x42, 0x12, 0xF7}, "not addressed"},
      {"bytes outside a message", {0x07, 0x21}, "2 bytes outside any SysEx message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    replies_.clear();
    const size_t items = synth_.RamItemCount();
    Send(c.frame);
    EXPECT_TRUE(replies_.empty());
    EXPECT_EQ(synth_.RamItemCount(), items);
    ASSERT_EQ(synth_.ViolationCount(), c.count);
    EXPECT_NE(synth_.Violations()[0].find(c.description), std::string::npos)
        << synth_.Violations()[0];
    if (!synth_.Log().empty() && c.frame[0] == 0xF0) {
      EXPECT_TRUE(synth_.Log().back().discarded);
      EXPECT_EQ(synth_.Log().back().violation, synth_.Violations()[0]);
    }
    synth_.ClearViolations();
  }
  // A clear memory with a payload did not clear.
  EXPECT_TRUE(synth_.HasRamItem(3, 9));
}

TEST_F(EmuSynthStrictTest, ChannelMessagesWithDataBytesAbove7FAreRefusedOnBothPorts) {
  // A short message holds the status in its lowest byte, then the first and second data bytes:
  // 0x00408AB0 is B0 8A 40, where the controller number 8A is above 7F.
  const struct {
    const char* what;
    Port port;
    uint32_t message;
  } cases[] = {
      {"controller value", Port::kMain, 0x00805BB0},  // B0 5B 80
      {"controller number", Port::kMain, 0x00408AB0},
      {"program", Port::kMain, 0x0000C5C0},
      {"no status byte", Port::kMain, 0x00004040},
      {"daughterboard controller", Port::kDaughter, 0x00FF07B1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    synth_.ReceiveShort(c.port, c.message);
    EXPECT_EQ(synth_.ViolationCount(), 1u);
    EXPECT_TRUE(synth_.Log().back().discarded);
    synth_.ClearViolations();
  }
  // None of them changed the channel state; a good one does.
  EXPECT_EQ(synth_.controller(0, 0x5B), 0);
  // -1 means no program change has been accepted on the channel.
  EXPECT_EQ(synth_.program(0), -1);
  synth_.ReceiveShort(Port::kMain, 0x00405BB0);
  // B1 7F 40: 7F is the highest value a data byte may have, so this checks the accepted side of
  // the limit.
  synth_.ReceiveShort(Port::kDaughter, 0x00407FB1);
  EXPECT_EQ(synth_.controller(0, 0x5B), 0x40);
  EXPECT_EQ(synth_.ViolationCount(), 0u);
}

TEST_F(EmuSynthStrictTest, TheProcessWideRecordKeepsWhatNoOwnerClaimed) {
  Send(Frame(9, {}));
  synth_.ClearViolations();
  EXPECT_TRUE(TakeUnclaimedViolations().empty());

  // A synth destroyed in the middle of a message, and one with a violation nobody claims.
  auto gone = std::make_unique<Synth>();
  const Bytes half = {0xF0, 0x07, 0x21, 0x01, 0x0A};
  gone->ReceiveLong(Port::kMain, half.data(), half.size());
  const uint64_t serial = gone->serial();
  gone.reset();
  Send(Frame(9, {}));
  const std::vector<std::string> left = TakeUnclaimedViolations();  // also keeps this test clean
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0],
            "synth " + std::to_string(serial) + ": a message left unfinished: F0 07 21 01 0A");
  EXPECT_EQ(left[1], "synth " + std::to_string(synth_.serial()) + ": unknown command 9");
  synth_.ClearViolations();
}

}  // namespace
}  // namespace sorcom_emu
