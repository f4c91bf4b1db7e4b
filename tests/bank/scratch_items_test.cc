// Item edits of a scratch bank: inserts read exactly the record's header and data from a
// caller's memory and refuse what does not fit the table; aliases replace in place; the
// sample-header delete removes only what nothing plays any more and counts one change;
// the change counter stops at the ends of its range.
#include "bank/scratch_items.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "bank/alias_record.h"
#include "bank/bank.h"
#include "bank/item_record.h"
#include "base/result_codes.h"
#include "support/item_records.h"

namespace sorcom {
namespace {

using testing::ItemRecord;
using testing::KeymapPlaying;
using testing::SampleRecordOf;

// Fills a bank directly through its own Put and Add calls, which leave m_nChanges alone, so the
// tests count only what the scratch-bank functions add. The members are public because the setup
// lambdas of the delete test reach them through a ScratchItemsTest reference, which protected
// access from a derived test class would not allow.
class ScratchItemsTest : public ::testing::Test {
 public:
  void Header(int number) {
    auto r = ItemRecord(kItemKindSampleHeader, static_cast<uint16_t>(number), 10);
    ASSERT_NE(bank.PutSampleHeader(number, r.data(), r.size()), 0);
  }
  // A sample counts as external when the bank also has a sample record with its number; a header
  // alone stands for a built-in one.
  void External(int number) {
    Header(number);
    ASSERT_TRUE(bank.AppendSampleRecord(SampleRecordOf(static_cast<uint16_t>(number))));
  }
  // Stores a keymap whose entries play the given numbers, which is what keeps a sample in use.
  void Plays(int keymap_slot, std::initializer_list<uint16_t> samples) {
    auto r = KeymapPlaying(static_cast<uint16_t>(keymap_slot), samples);
    ASSERT_NE(bank.PutKeymap(keymap_slot, r.data(), r.size()), 0);
  }
  // Declared before the bank, which is built with its address, so that it is created first and
  // destroyed last.
  LibraryValues values;
  CBank bank{&values};
};

TEST_F(ScratchItemsTest, InsertStoresExactlyTheRecordItsHeaderDescribes) {
  // The caller's memory holds the record and nothing more: any read past it is caught by
  // the sanitizers; a longer buffer's tail is not taken.
  const auto record = ItemRecord(kItemKindProgram, 5, 56);
  auto exact = std::make_unique<uint8_t[]>(record.size());
  std::copy(record.begin(), record.end(), exact.get());
  EXPECT_EQ(InsertItemInScratchBank(bank, kItemKindProgram, exact.get(), 5), kResultOk);
  EXPECT_EQ(bank.programs().SizeOf(5), 78);
  EXPECT_EQ(std::vector<uint8_t>(bank.programs().BlockOf(5), bank.programs().BlockOf(5) + 78),
            record);

  auto longer = ItemRecord(kItemKindKeymap, 9, 30);
  longer.resize(longer.size() + 40, 0xEE);
  EXPECT_EQ(InsertItemInScratchBank(bank, kItemKindKeymap, longer.data(), 9), kResultOk);
  EXPECT_EQ(bank.keymaps().SizeOf(9), 52);
  EXPECT_EQ(bank.m_nChanges, 2);
}

TEST_F(ScratchItemsTest, InsertedRecordTakesTheSlotAsItsItemNumber) {
  // A record numbered 9 inserted into slot 5 is filed as item 5: a bank file read back
  // files records by their item number, so the two must agree.
  for (uint8_t kind : {kItemKindProgram, kItemKindKeymap, kItemKindSampleHeader}) {
    // Converted to int because a uint8_t would be printed as a character.
    SCOPED_TRACE(int{kind});
    const auto record = ItemRecord(kind, 9, 30, kind);
    ASSERT_EQ(InsertItemInScratchBank(bank, kind, record.data(), 5), kResultOk);
    const SlotTable& table = kind == kItemKindProgram  ? bank.programs()
                             : kind == kItemKindKeymap ? bank.keymaps()
                                                       : bank.sample_headers();
    EXPECT_FALSE(table.IsOccupied(9));
    ASSERT_EQ(table.SizeOf(5), record.size());
    auto expected = record;
    // The number field is the one difference allowed between the caller's record and the stored
    // one, so the expected bytes are the source with 9 changed to 5.
    ItemRecordWriter{expected.data(), expected.size()}.set_number(5);
    EXPECT_EQ(std::vector<uint8_t>(table.BlockOf(5), table.BlockOf(5) + table.SizeOf(5)), expected);
  }
}

TEST_F(ScratchItemsTest, InsertRefusesWhatDoesNotFitItsTableAndChangesNothing) {
  const auto program = ItemRecord(kItemKindProgram, 5, 20, 3);
  // The data length still fits its 16-bit field, but the block would be 22 + 40000 = 40022 bytes.
  const auto huge = ItemRecord(kItemKindSampleHeader, 400, 40000);  // block above 32767
  struct Case {
    const char* what;
    uint8_t table;
    const uint8_t* record;
    int slot;
    int16_t result;
  } cases[] = {
      {"null record", kItemKindProgram, nullptr, 5, kResultNullBuffer},
      {"another kind", kItemKindKeymap, program.data(), 5, kResultNotAccepted},
      {"slot past the table", kItemKindProgram, program.data(), 512, kResultNotAccepted},
      {"negative slot", kItemKindProgram, program.data(), -1, kResultNotAccepted},
      {"block too long", kItemKindSampleHeader, huge.data(), 400, kResultNotAccepted},
  };
  // Slot 5 is the target of several refused inserts. The old program is 26 bytes and the new one
  // 42, so an insert that erased or replaced it before refusing would change the size checked
  // below.
  auto old = ItemRecord(kItemKindProgram, 5, 4, 9);
  bank.PutProgram(5, old.data(), old.size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(InsertItemInScratchBank(bank, c.table, c.record, c.slot), c.result);
    EXPECT_EQ(bank.m_nChanges, 0);
    EXPECT_EQ(bank.programs().SizeOf(5), old.size());
    EXPECT_EQ(bank.NumKeymaps() + bank.NumSampleHeaders(), 0);
  }
}

TEST_F(ScratchItemsTest, AliasForANumberThatHasOneReplacesItInPlace) {
  const auto first = MakeAliasRecord(700, 650);
  const auto other = MakeAliasRecord(701, 600);
  const auto again = MakeAliasRecord(700, 640);
  EXPECT_EQ(InsertAliasInScratchBank(bank, first.data()), kResultOk);
  EXPECT_EQ(InsertAliasInScratchBank(bank, other.data()), kResultOk);
  EXPECT_EQ(InsertAliasInScratchBank(bank, again.data()), kResultOk);
  ASSERT_EQ(bank.NumAliases(), 2);
  // The new record for 700 takes the place of the first one, ahead of 701, instead of being added
  // at the end.
  EXPECT_TRUE(std::equal(again.begin(), again.end(), bank.aliases().BlockAt(0)));
  EXPECT_EQ(bank.ResolveSampleNumber(701), 600);
  // A replacement counts as a change just as an addition does.
  EXPECT_EQ(bank.m_nChanges, 3);

  EXPECT_EQ(InsertAliasInScratchBank(bank, nullptr), kResultNullBuffer);
  // 1022 more records on top of the two fill the list. AddAlias does not look for an existing
  // number, so 700 and 701 are there twice.
  for (int n = 2; n < 1024; ++n) bank.AddAlias(static_cast<uint16_t>(n), 1);
  // The loop left out number 1, so this alias needs a new record, and the full list has no place
  // for it.
  const auto extra = MakeAliasRecord(1, 2);
  EXPECT_EQ(InsertAliasInScratchBank(bank, extra.data()), kResultNotAccepted);
  EXPECT_EQ(InsertAliasInScratchBank(bank, again.data()), kResultOk);  // a replacement fits
  // One more than before: the null and the refused insert are not counted.
  EXPECT_EQ(bank.m_nChanges, 4);
}

TEST_F(ScratchItemsTest, SampleHeaderDeleteRemovesOnlyWhatNothingPlays) {
  struct Case {
    const char* what;
    std::function<void(ScratchItemsTest&)> setup;
    int number;
    int headers, records, aliases;  // left afterwards
    int changes;
  } cases[] = {
      {"built-in header", [](auto& t) { t.Header(100); }, 100, 1, 0, 0, 0},
      {"unused external", [](auto& t) { t.External(400); }, 400, 0, 0, 0, 1},
      {"played external",
       [](auto& t) {
         t.External(400);
         t.Plays(130, {400});
       },
       400, 1, 1, 0, 0},
      {"unused alias of an unused external: the target's data goes, its header stays",
       [](auto& t) {
         t.External(650);
         t.Header(700);
         t.bank.AddAlias(700, 650);
       },
       700, 1, 0, 0, 1},
      {"unused alias of a played external",
       [](auto& t) {
         t.External(650);
         t.Header(700);
         t.bank.AddAlias(700, 650);
         t.Plays(130, {650});
       },
       700, 1, 1, 0, 1},
      {"external played through its alias keeps header and data",
       [](auto& t) {
         t.External(650);
         t.Header(700);
         t.bank.AddAlias(700, 650);
         t.Plays(130, {700});
       },
       650, 2, 1, 1, 0},
      {"number past the table", [](auto& t) { t.External(400); }, 1024, 1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bank.Clear();
    c.setup(*this);
    EXPECT_EQ(DeleteSampleHeaderInScratchBank(bank, c.number), kResultOk);
    EXPECT_EQ(bank.NumSampleHeaders(), c.headers);
    EXPECT_EQ(bank.NumSampleRecords(), c.records);
    EXPECT_EQ(bank.NumAliases(), c.aliases);
    EXPECT_EQ(bank.m_nChanges, c.changes);
    if (c.number == 700) {
      EXPECT_TRUE(bank.sample_headers().IsOccupied(650));  // the target's header stays
    }
  }
}

TEST_F(ScratchItemsTest, DeletesAndSampleDataCountEachCallAndIgnoreNumbersOutsideTables) {
  auto program = ItemRecord(kItemKindProgram, 3, 8);
  bank.PutProgram(3, program.data(), program.size());
  External(650);
  bank.AddAlias(700, 650);
  EXPECT_EQ(DeleteItemInScratchBank(bank, kItemKindProgram, 3), kResultOk);
  EXPECT_EQ(DeleteItemInScratchBank(bank, kItemKindKeymap, 3), kResultOk);  // empty: counts
  EXPECT_EQ(DeleteSampleInScratchBank(bank, 700), kResultOk);               // resolved to 650
  EXPECT_EQ(bank.NumPrograms(), 0);
  EXPECT_FALSE(bank.IsSampleExternal(650));
  EXPECT_TRUE(bank.sample_headers().IsOccupied(650));
  EXPECT_EQ(bank.m_nChanges, 3);
  EXPECT_EQ(DeleteItemInScratchBank(bank, kItemKindProgram, 512), kResultOk);
  EXPECT_EQ(DeleteItemInScratchBank(bank, kItemKindKeymap, -1), kResultOk);
  EXPECT_EQ(DeleteSampleInScratchBank(bank, 1024), kResultOk);
  EXPECT_EQ(bank.m_nChanges, 3);
}

TEST_F(ScratchItemsTest, ChangeCounterStopsAtTheEndsOfItsRange) {
  const auto program = ItemRecord(kItemKindProgram, 1, 4);
  // One more change would overflow the int16_t, so the counter has to stay where it is.
  bank.m_nChanges = std::numeric_limits<int16_t>::max();
  InsertItemInScratchBank(bank, kItemKindProgram, program.data(), 1);
  EXPECT_EQ(bank.m_nChanges, std::numeric_limits<int16_t>::max());
  // An undo takes 2 off. From one above the minimum that would pass the end of the range, so the
  // counter stops at the minimum instead of wrapping to a large positive value.
  bank.m_nChanges = std::numeric_limits<int16_t>::min() + 1;
  UndoInScratchBank(bank);
  EXPECT_EQ(bank.m_nChanges, std::numeric_limits<int16_t>::min());
  // Edit, inverse edit, undo: back where it was.
  bank.m_nChanges = 0;
  InsertItemInScratchBank(bank, kItemKindProgram, program.data(), 1);
  DeleteItemInScratchBank(bank, kItemKindProgram, 1);
  UndoInScratchBank(bank);
  // The insert and the delete add 1 each and the undo takes both back: 0 + 1 + 1 - 2 = 0.
  EXPECT_EQ(bank.m_nChanges, 0);
  UndoInScratchBank(bank);
  // The counter may go below zero: an undo with no edits before it still takes 2 off.
  EXPECT_EQ(bank.m_nChanges, -2);
  ResetScratchBank(bank);
  EXPECT_EQ(bank.m_nChanges, 0);
}

}  // namespace
}  // namespace sorcom
