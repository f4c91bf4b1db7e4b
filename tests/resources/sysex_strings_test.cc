// The canned daughterboard blocks: sizes, the exact lead-in and lead-out, and the
// message structure of the preset blocks.
#include "resources/sysex_strings.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace sorcom {
namespace {

using Bytes = std::vector<uint8_t>;

struct Message {
  size_t length;
  bool complete;
};

// Splits a block into its messages from offset 0 up to `end`; each must begin
// F0 00 01 03 and carry only data bytes until its F7.
std::vector<Message> Messages(std::span<const uint8_t> block, size_t end) {
  std::vector<Message> out;
  size_t k = 0;
  while (k < end) {
    EXPECT_EQ(Bytes(block.begin() + k, block.begin() + k + 4), (Bytes{0xF0, 0x00, 0x01, 0x03}))
        << "message at " << k;
    size_t j = k + 1;
    while (j < end && block[j] < 0x80) ++j;
    const bool complete = j < end && block[j] == 0xF7;
    out.push_back({(complete ? j + 1 : j) - k, complete});
    if (!complete) {
      EXPECT_EQ(j, end) << "a status byte inside the message at " << k;
      break;
    }
    k = j + 1;
  }
  return out;
}

TEST(SysexStrings, LeadInAndLeadOutAreExact) {
  const Bytes in = {0xF0, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x30, 0x11, 0x09, 0x0C,
                    0x00, 0x08, 0x00, 0xF7, 0xF0, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00,
                    0x02, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF7, 0x00, 0x00};
  Bytes out = in;
  out[11] = 0x10;
  out[28] = 0x01;
  const auto lead_in = FindSysexString(102);
  const auto lead_out = FindSysexString(103);
  EXPECT_EQ(Bytes(lead_in.begin(), lead_in.end()), in);
  EXPECT_EQ(Bytes(lead_out.begin(), lead_out.end()), out);
}

TEST(SysexStrings, PresetBlocksHoldTwentySevenMessagesThenZeros) {
  const std::set<size_t> sizes = {15, 131, 177, 195, 305};
  std::set<Bytes> distinct;
  for (uint16_t id : {110, 114, 115, 116, 117, 118, 119}) {
    SCOPED_TRACE(id);
    const auto block = FindSysexString(id);
    ASSERT_EQ(block.size(), 2496u);
    const std::vector<Message> messages = Messages(block, 2481);
    ASSERT_EQ(messages.size(), 27u);
    for (const Message& m : messages) {
      EXPECT_TRUE(m.complete);
      EXPECT_TRUE(sizes.count(m.length)) << m.length;
    }
    for (size_t k = 2481; k < block.size(); ++k) EXPECT_EQ(block[k], 0) << k;
    distinct.insert(Bytes(block.begin(), block.end()));
  }
  EXPECT_EQ(distinct.size(), 7u);  // each preset is its own
}

TEST(SysexStrings, BlockOneHundredTwelveEndsInsideItsTwentiethMessage) {
  const auto block = FindSysexString(112);
  ASSERT_EQ(block.size(), 2064u);
  const std::vector<Message> messages = Messages(block, block.size());
  ASSERT_EQ(messages.size(), 20u);
  for (size_t k = 0; k < 19; ++k) EXPECT_TRUE(messages[k].complete) << k;
  EXPECT_FALSE(messages[19].complete);
  EXPECT_NE(block.back(), 0xF7);
}

TEST(SysexStrings, UnknownIdsAreEmpty) {
  for (uint16_t id : {0, 101, 104, 111, 113, 120}) EXPECT_TRUE(FindSysexString(id).empty()) << id;
}

}  // namespace
}  // namespace sorcom
