// Slot tables and dense record lists: the count follows the occupied slots, out-of-range
// slots are inert, lists keep their order and their cap.
#include "bank/slot_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bank/record_list.h"

namespace sorcom {
namespace {

TEST(BankSlotTable, StoreReplaceEraseKeepTheCount) {
  // Valid slots are 0 to 7.
  SlotTable t(8);
  EXPECT_TRUE(t.Store(3, {1, 2, 3}));
  EXPECT_TRUE(t.Store(3, {4, 5}));  // replacing counts the slot once
  EXPECT_TRUE(t.Store(7, {9}));
  EXPECT_EQ(t.count(), 2);
  EXPECT_EQ(t.SizeOf(3), 2);
  EXPECT_EQ(t.BlockOf(3)[0], 4);
  EXPECT_TRUE(t.Erase(3));
  // The second erase finds the slot empty and says so, and the count must not drop again.
  EXPECT_FALSE(t.Erase(3));
  EXPECT_EQ(t.count(), 1);
  EXPECT_EQ(t.SizeOf(3), 0);
  EXPECT_EQ(t.BlockOf(3), nullptr);
  t.Clear();
  EXPECT_EQ(t.count(), 0);
  EXPECT_FALSE(t.IsOccupied(7));
}

TEST(BankSlotTable, RefusedStoresChangeNothing) {
  SlotTable t(8);
  ASSERT_TRUE(t.Store(2, {1}));
  EXPECT_FALSE(t.Store(-1, {1}));
  EXPECT_FALSE(t.Store(8, {1}));
  EXPECT_FALSE(t.Store(2, {}));  // an empty block would be a slot with size 0
  // One byte over the limit is refused, while a block of just the limit is taken below.
  EXPECT_FALSE(t.Store(2, std::vector<uint8_t>(SlotTable::kMaxBlockSize + 1)));
  EXPECT_TRUE(t.Store(4, std::vector<uint8_t>(SlotTable::kMaxBlockSize)));
  const uint8_t b[] = {7};
  EXPECT_FALSE(t.StoreCopy(2, nullptr, 1));
  EXPECT_FALSE(t.StoreCopy(9, b, 1));
  EXPECT_EQ(t.count(), 2);
  // Slot 2 still has its first one-byte block after the refused empty, oversized and null stores.
  EXPECT_EQ(t.SizeOf(2), 1);
  EXPECT_EQ(t.SizeOf(4), SlotTable::kMaxBlockSize);
  // A slot outside the table answers like an empty one, so callers can ask without checking the
  // range first.
  for (int slot : {-1, 8, 100000}) {
    EXPECT_FALSE(t.IsOccupied(slot));
    EXPECT_EQ(t.SizeOf(slot), 0);
    EXPECT_EQ(t.MutableBlockOf(slot), nullptr);
    EXPECT_FALSE(t.Erase(slot));
  }
}

TEST(BankRecordList, RemoveKeepsOrderAndFullListAddsNothing) {
  RecordList list;
  for (uint8_t i = 0; i < 3; ++i) ASSERT_TRUE(list.Append({i}));
  EXPECT_TRUE(list.RemoveAt(0));
  // Index 2 was valid before the removal; the later records have moved down by one, so the last
  // index is now 1.
  EXPECT_FALSE(list.RemoveAt(2));
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.BlockAt(0)[0], 1);
  EXPECT_EQ(list.BlockAt(1)[0], 2);
  EXPECT_EQ(list.BlockAt(2), nullptr);
  EXPECT_EQ(list.SizeAt(2), 0u);
  while (!list.full()) ASSERT_TRUE(list.Append({0xAA}));
  EXPECT_EQ(list.count(), RecordList::kCapacity);
  EXPECT_FALSE(list.Append({0xBB}));
  const uint8_t b[] = {0xBB};
  EXPECT_FALSE(list.AppendCopy(b, 1));
  EXPECT_EQ(list.count(), RecordList::kCapacity);
}

TEST(BankRecordList, FixedSizeListTakesOnlyThatSize) {
  // With a size given to the constructor, shorter, longer and empty records are all refused.
  RecordList list(6);
  const uint8_t b[7] = {};
  EXPECT_FALSE(list.AppendCopy(b, 5));
  EXPECT_FALSE(list.AppendCopy(b, 7));
  EXPECT_FALSE(list.Append({}));
  EXPECT_TRUE(list.AppendCopy(b, 6));
  EXPECT_EQ(list.count(), 1);
}

}  // namespace
}  // namespace sorcom
