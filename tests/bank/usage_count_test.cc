// Usage counts of sample headers and of their sample data: direct entries, entries through
// aliases (one step), repeated entries, and keymaps whose data length gives no, partial
// or capped entries.
#include "bank/usage_count.h"

#include <gtest/gtest.h>

#include <vector>

#include "bank/bank.h"
#include "base/coding.h"
#include "support/item_records.h"

namespace sorcom {
namespace {

using testing::ItemRecord;
using testing::KeymapPlaying;

class UsageCountTest : public ::testing::Test {
 protected:
  void Keymap(int slot, const std::vector<uint8_t>& record) {
    ASSERT_NE(bank.PutKeymap(slot, record.data(), record.size()), 0);
  }
  LibraryValues values;
  CBank bank{&values};
};

TEST_F(UsageCountTest, CountsDirectEntriesAndEntriesThroughAliases) {
  // 700 -> 650, 651 -> 650, 650 -> 600 (one step only), a second record for 700 unused.
  bank.AddAlias(700, 650);
  bank.AddAlias(651, 650);
  bank.AddAlias(650, 600);
  bank.AddAlias(700, 400);
  Keymap(3, KeymapPlaying(3, {650, 650, 700}));
  Keymap(200, KeymapPlaying(200, {651, 600, 400}));
  struct Case {
    int number, header, data, through_alias;
  } cases[] = {
      {650, 2, 3, 2},  // resolves to 600: the two 650 entries and the 600 entry
      {700, 1, 2, 0},  // resolves to 650: the entries resolving to 650 are 700 and 651
      {600, 1, 3, 2},  // the 650 entries resolve to 600
      {651, 1, 2, 0}, {400, 1, 1, 0},  // the second record for 700 is never used
      {999, 0, 0, 0}, {-1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(SampleHeaderUsageCount(bank, c.number), c.header);
    EXPECT_EQ(SampleUsageCount(bank, c.number), c.data);
    EXPECT_EQ(AliasPlayCount(bank, c.number), c.through_alias);
  }
}

TEST_F(UsageCountTest, EntriesFollowTheDataLength) {
  // Data length 1: no entries.
  Keymap(1, ItemRecord(kItemKindKeymap, 1, 1));
  // 200 entries all playing 500: only 127 count.
  std::vector<uint8_t> data(2 + 4 * 200, 0);
  for (size_t k = 0; k < 200; ++k) EncodeFixed16(data.data() + 2 + 4 * k + 2, 500);
  Keymap(2, MakeItemRecord(kItemKindKeymap, 2, "big", data));
  // Data length 9: one entry (501); the 3 bytes after it are no entry.
  std::vector<uint8_t> odd(9, 0);
  EncodeFixed16(odd.data() + 4, 501);
  odd[7] = 0xF5;
  odd[8] = 0x01;
  Keymap(3, MakeItemRecord(kItemKindKeymap, 3, "odd", odd));
  EXPECT_EQ(SampleHeaderUsageCount(bank, 500), 127);
  EXPECT_EQ(SampleHeaderUsageCount(bank, 501), 1);
  EXPECT_EQ(SampleHeaderUsageCount(bank, 0), 0);
  EXPECT_EQ(SampleUsageCount(bank, 500), 127);
}

}  // namespace
}  // namespace sorcom
