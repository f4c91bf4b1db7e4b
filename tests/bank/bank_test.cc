// CBank: slots, puts and deletes, aliases and their one-step resolution, free-slot
// search, item comparison, names lists, and the bounds on slots, numbers and records.
#include "bank/bank.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "bank/alias_record.h"
#include "bank/item_record.h"
#include "bank/names_entry.h"
#include "bank/sample_record.h"

namespace sorcom {
namespace {

// Scratch banks are deleted through a CBank pointer.
static_assert(std::has_virtual_destructor_v<CBank>);

// Builds a whole item record: 22 header bytes, then data_length bytes of fill. A second fill value
// lets a test tell two records of the same kind and number apart.
std::vector<uint8_t> Record(uint8_t kind, uint16_t number, const char* name, size_t data_length,
                            uint8_t fill = 0x11) {
  return MakeItemRecord(kind, number, name, std::vector<uint8_t>(data_length, fill));
}

// Gives a block that AppendSampleRecord accepts; only number and channel are set, and the other
// fields keep their defaults.
std::vector<uint8_t> SampleRecordBlock(uint16_t number, const char* file, uint8_t channel = 0) {
  return MakeSampleRecord(file, {.number = number, .channel = channel});
}

// Fixture with an empty bank for each test. The bank holds a pointer to values_, so a test can
// raise the sample-header limit there and the bank follows; for the same reason values_ must be
// declared first and outlive bank_.
class BankTest : public ::testing::Test {
 protected:
  // Fills the half-open range [from, to), so (12, 13) fills slot 12 alone. A failed ASSERT leaves
  // only this helper, not the test that called it.
  void PutSampleHeaders(int from, int to) {
    for (int slot = from; slot < to; ++slot) {
      auto r = Record(kItemKindSampleHeader, static_cast<uint16_t>(slot), "s", 4);
      ASSERT_NE(bank_.PutSampleHeader(slot, r.data(), r.size()), 0);
    }
  }
  // Copies the block out so that it can be compared byte for byte; an empty slot gives an empty
  // vector.
  std::vector<uint8_t> Stored(const SlotTable& table, int slot) {
    const uint8_t* block = table.BlockOf(slot);
    return block ? std::vector<uint8_t>(block, block + table.SizeOf(slot)) : std::vector<uint8_t>{};
  }

  LibraryValues values_;
  CBank bank_{&values_};
};

TEST_F(BankTest, NewBankIsEmpty) {
  EXPECT_EQ(bank_.NumPrograms(), 0);
  EXPECT_EQ(bank_.NumKeymaps(), 0);
  EXPECT_EQ(bank_.NumSampleHeaders(), 0);
  EXPECT_EQ(bank_.NumSampleRecords(), 0);
  EXPECT_EQ(bank_.NumAliases(), 0);
  EXPECT_EQ(bank_.m_nFormatVersion, 0x0102);
  EXPECT_EQ(bank_.m_nChanges, 0);
  EXPECT_TRUE(bank_.m_strFilePath.empty());
  EXPECT_TRUE(bank_.m_strDescription.empty());
  EXPECT_EQ(bank_.programs().slot_count(), 512u);
  EXPECT_EQ(bank_.keymaps().slot_count(), 512u);
  EXPECT_EQ(bank_.sample_headers().slot_count(), 1024u);
  // Two bounds apply to sample headers: the table has 1024 slots, while the free-slot search and
  // the names list stop at this limit, which starts at 512.
  EXPECT_EQ(bank_.SampleHeaderLimit(), 512);
}

TEST_F(BankTest, PutCopiesTheRecordAndAnswersItsBlockSize) {
  // The record is 22 + 78 = 100 bytes. With the ten extra bytes 110 are offered, but the put takes
  // its size from the record's own data length and stores 100.
  auto r = Record(kItemKindProgram, 5, "Piano", 78);
  r.resize(r.size() + 10, 0xEE);  // the caller has more bytes than the record
  EXPECT_EQ(bank_.PutProgram(5, r.data(), r.size()), 100);
  EXPECT_EQ(bank_.programs().SizeOf(5), 100);
  EXPECT_EQ(bank_.NumPrograms(), 1);
  r[30] = 0x55;  // the bank holds its own copy
  EXPECT_EQ(bank_.programs().BlockOf(5)[30], 0x11);
}

TEST_F(BankTest, PutIntoOccupiedSlotReplacesAndKeepsTheCount) {
  auto first = Record(kItemKindKeymap, 140, "Old", 10);
  auto second = Record(kItemKindKeymap, 140, "New", 30, 0x22);
  ASSERT_NE(bank_.PutKeymap(140, first.data(), first.size()), 0);
  // The block grows from 22 + 10 = 32 bytes to 22 + 30 = 52, so the slot cannot keep its old block
  // size.
  EXPECT_EQ(bank_.PutKeymap(140, second.data(), second.size()), 52);
  EXPECT_EQ(bank_.NumKeymaps(), 1);
  EXPECT_EQ(Stored(bank_.keymaps(), 140), second);
}

TEST_F(BankTest, RefusedPutsLeaveTheSlotAsItWas) {
  using Put = uint16_t (CBank::*)(int, const uint8_t*, size_t);
  auto good = Record(kItemKindProgram, 1, "Kept", 8);
  // One data byte too many: header and data together come to kMaxBlockSize + 1.
  auto big = Record(kItemKindProgram, 1, "Big", SlotTable::kMaxBlockSize - kItemHeaderSize + 1);
  struct Case {
    const char* what;
    const uint8_t* record;
    size_t available;
  };
  // The limits are missed by one byte: 21 is one short of the 22-byte header, and good.size() - 1
  // is 29 where the header and its 8 data bytes need 30.
  const Case cases[] = {
      {"null record", nullptr, 100},
      {"shorter than the header", good.data(), 21},
      {"data length claims one byte more than given", good.data(), good.size() - 1},
      {"block too large for a size entry", big.data(), big.size()},
  };
  // The three puts share one signature, so a loop over member pointers runs the same cases on each
  // table, paired with the accessor that shows its content.
  const std::pair<Put, SlotTable& (CBank::*)()> tables[] = {
      {&CBank::PutProgram, &CBank::programs},
      {&CBank::PutKeymap, &CBank::keymaps},
      {&CBank::PutSampleHeader, &CBank::sample_headers}};
  for (auto [put, table] : tables) {
    // The program record goes into all three tables: a put does not check the record's kind
    // against the table. The slot must be filled first, so that a refusal has something to leave
    // alone.
    ASSERT_EQ((bank_.*put)(9, good.data(), good.size()), 30);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      EXPECT_EQ((bank_.*put)(9, c.record, c.available), 0);
      EXPECT_EQ(Stored((bank_.*table)(), 9), good);
      EXPECT_EQ((bank_.*table)().count(), 1);
    }
  }
}

TEST_F(BankTest, SlotsOutsideTheTablesAreRefused) {
  // With no data bytes the record is the bare header, the smallest a put takes, so accepted puts
  // answer 22. Its item number stays 0 throughout: the slot is chosen by the argument, not by the
  // record.
  auto r = Record(kItemKindProgram, 0, "x", 0);
  for (int slot : {-1, -32768, 512, 40000}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(bank_.PutProgram(slot, r.data(), r.size()), 0);
    EXPECT_EQ(bank_.PutKeymap(slot, r.data(), r.size()), 0);
  }
  for (int slot : {-1, 1024}) EXPECT_EQ(bank_.PutSampleHeader(slot, r.data(), r.size()), 0);
  EXPECT_EQ(bank_.NumPrograms() + bank_.NumKeymaps() + bank_.NumSampleHeaders(), 0);
  // Sample-header slots reach 1023 whatever the limit.
  EXPECT_EQ(bank_.PutSampleHeader(1023, r.data(), r.size()), 22);
  EXPECT_EQ(bank_.PutProgram(511, r.data(), r.size()), 22);
}

TEST_F(BankTest, DeleteOfEmptyOrOutOfRangeSlotChangesNothing) {
  auto r = Record(kItemKindProgram, 3, "p", 2);
  ASSERT_NE(bank_.PutProgram(3, r.data(), r.size()), 0);
  ASSERT_NE(bank_.PutKeymap(3, r.data(), r.size()), 0);
  ASSERT_NE(bank_.PutSampleHeader(3, r.data(), r.size()), 0);
  // Slot 4 is in range but empty. 512 is past the end for programs and keymaps but an empty slot
  // for sample headers, and 1024 is past the end of all three.
  for (int slot : {4, -1, 512, 1024}) {
    bank_.DeleteProgram(slot);
    bank_.DeleteKeymap(slot);
    bank_.DeleteSampleHeader(slot, true);
  }
  EXPECT_EQ(bank_.NumPrograms(), 1);
  EXPECT_EQ(bank_.NumKeymaps(), 1);
  EXPECT_EQ(bank_.NumSampleHeaders(), 1);
  bank_.DeleteProgram(3);
  bank_.DeleteKeymap(3);
  EXPECT_EQ(bank_.NumPrograms(), 0);
  EXPECT_EQ(bank_.NumKeymaps(), 0);
  EXPECT_FALSE(bank_.programs().IsOccupied(3));
}

TEST_F(BankTest, FirstOfTwoAliasesWinsAndOnlyItIsDeleted) {
  auto r = Record(kItemKindSampleHeader, 700, "alias", 4);
  ASSERT_NE(bank_.PutSampleHeader(700, r.data(), r.size()), 0);
  // The list becomes 700->650, 800->1, 700->651. Adding does not merge or replace entries with the
  // same number, and a lookup takes the earliest.
  ASSERT_TRUE(bank_.AddAlias(700, 650));
  ASSERT_TRUE(bank_.AddAlias(800, 1));
  ASSERT_TRUE(bank_.AddAlias(700, 651));
  uint16_t target = 0;
  EXPECT_TRUE(bank_.FindAlias(700, &target));
  EXPECT_EQ(target, 650);
  // With true, the delete also removes the first alias of 700. The later one then takes effect,
  // and the entry for 800 between them must survive.
  bank_.DeleteSampleHeader(700, true);
  EXPECT_EQ(bank_.NumSampleHeaders(), 0);
  ASSERT_EQ(bank_.NumAliases(), 2);
  EXPECT_TRUE(bank_.FindAlias(700, &target));
  EXPECT_EQ(target, 651);
  EXPECT_TRUE(bank_.FindAlias(800, &target));
}

TEST_F(BankTest, DeleteSampleHeaderWithoutAliasKeepsTheAliasRecord) {
  auto r = Record(kItemKindSampleHeader, 700, "alias", 4);
  ASSERT_NE(bank_.PutSampleHeader(700, r.data(), r.size()), 0);
  ASSERT_TRUE(bank_.AddAlias(700, 650));
  // With false only the slot is emptied, so an alias can exist for a number that has no header.
  bank_.DeleteSampleHeader(700, false);
  EXPECT_EQ(bank_.NumSampleHeaders(), 0);
  EXPECT_EQ(bank_.NumAliases(), 1);
}

TEST_F(BankTest, ResolutionTakesOneStep) {
  ASSERT_TRUE(bank_.AddAlias(700, 650));
  ASSERT_TRUE(bank_.AddAlias(650, 600));
  // Following the chain to its end would give 600 here; a single lookup stops at 650.
  EXPECT_EQ(bank_.ResolveSampleNumber(700), 650);
  EXPECT_EQ(bank_.ResolveSampleNumber(650), 600);
  EXPECT_EQ(bank_.ResolveSampleNumber(600), 600);
  ASSERT_TRUE(bank_.AppendSampleRecord(SampleRecordBlock(600, "deep.wav")));
  EXPECT_FALSE(bank_.IsSampleExternal(700));  // 700 -> 650 is where resolution stops
  EXPECT_TRUE(bank_.IsSampleExternal(650));
  // The answer is an index in the record list, not a number: 650 resolves to 600, whose record is
  // at index 0.
  EXPECT_EQ(bank_.FindSampleRecord(650), 0);
  EXPECT_EQ(bank_.FindSampleRecord(700), -1);
  ASSERT_TRUE(bank_.AppendSampleRecord(SampleRecordBlock(650, "mid.wav")));
  // 700 resolves to 650, and that number now has a record of its own, at index 1.
  EXPECT_EQ(bank_.FindSampleRecord(700), 1);
}

TEST_F(BankTest, AliasLookupsOutsideTheTable) {
  ASSERT_TRUE(bank_.AddAlias(0xFFFF, 5));  // the table keeps whatever was added
  uint16_t target = 77;
  // 0xFFFF is in the table, yet it is not found: numbers outside 0-1023 are turned away whatever
  // the table holds.
  for (int number : {-1, 1024, 0xFFFF}) EXPECT_FALSE(bank_.FindAlias(number, &target));
  // A failed lookup leaves the output alone, so a caller must test the return value before using
  // it.
  EXPECT_EQ(target, 77);
  // A number without an alias comes back unchanged, even one out of range.
  EXPECT_EQ(bank_.ResolveSampleNumber(-1), -1);
  EXPECT_FALSE(bank_.FindAlias(3, &target));
  ASSERT_TRUE(bank_.AddAlias(3, 4));
  // A null target is allowed when only the existence of the alias matters.
  EXPECT_TRUE(bank_.FindAlias(3, nullptr));
}

TEST_F(BankTest, AddAliasCopiesSixBytesAndRefusesShortOnes) {
  // The alias number is in bytes 2-3 and the target in bytes 4-5, low byte first, giving 10->20.
  // The last two bytes lie beyond the six-byte record and must not be stored.
  const uint8_t raw[8] = {5, 7, 10, 0, 20, 0, 0xEE, 0xEE};
  EXPECT_FALSE(bank_.AddAlias(raw, 5));
  EXPECT_FALSE(bank_.AddAlias(nullptr, 6));
  ASSERT_TRUE(bank_.AddAlias(raw, sizeof raw));
  ASSERT_EQ(bank_.aliases().SizeAt(0), 6u);
  EXPECT_EQ(bank_.aliases().BlockAt(0)[1], 7);  // kept as given
  uint16_t target = 0;
  EXPECT_TRUE(bank_.FindAlias(10, &target));
  EXPECT_EQ(target, 20);
}

TEST_F(BankTest, FullAliasTableAddsNothing) {
  // Repeated aliases of one number each take a place, so they can fill the table on their own.
  for (size_t i = 0; i < RecordList::kCapacity; ++i) ASSERT_TRUE(bank_.AddAlias(900, 1));
  EXPECT_FALSE(bank_.AddAlias(901, 2));
  EXPECT_EQ(bank_.NumAliases(), RecordList::kCapacity);
  EXPECT_FALSE(bank_.FindAlias(901, nullptr));
}

TEST_F(BankTest, FreeSampleHeaderSlot) {
  // Slots 12, 330 and 331 are taken; everything else is free.
  PutSampleHeaders(12, 13);
  PutSampleHeaders(330, 332);
  EXPECT_EQ(bank_.FindFreeSampleHeaderSlot(11), 11);
  EXPECT_EQ(bank_.FindFreeSampleHeaderSlot(900), 900);  // a free hint, whatever its number
  // A taken hint starts a search that does not go on from the hint: 13 to 329 are free but passed
  // over, and the first slot found is 332.
  EXPECT_EQ(bank_.FindFreeSampleHeaderSlot(12), 332);
  // Hints outside the table are not errors; they lead to the same search as a taken one.
  for (int hint : {-1, 1024, 5000}) EXPECT_EQ(bank_.FindFreeSampleHeaderSlot(hint), 332);
  PutSampleHeaders(332, 512);
  EXPECT_EQ(bank_.FindFreeSampleHeaderSlot(12), -1);  // 512-1023 lie above the limit
  // The bank was not told of the change: the limit is looked up when the search runs, and 512 is
  // now the first free slot below it.
  values_.RaiseSampleHeaderLimit();
  EXPECT_EQ(bank_.FindFreeSampleHeaderSlot(12), 512);
}

TEST_F(BankTest, FreeKeymapSlot) {
  auto r = Record(kItemKindKeymap, 0, "k", 2);
  // Leaves 0-129 free and fills the rest of the table.
  for (int slot = 130; slot < 512; ++slot) ASSERT_NE(bank_.PutKeymap(slot, r.data(), r.size()), 0);
  EXPECT_EQ(bank_.FindFreeKeymapSlot(12), 12);
  // The search does not fall back to the low slots: with 130-511 full it fails although 0-129 are
  // free. Those are reached only as a hint, as with 12 above.
  EXPECT_EQ(bank_.FindFreeKeymapSlot(140), -1);
  EXPECT_EQ(bank_.FindFreeKeymapSlot(512), -1);
  bank_.DeleteKeymap(300);
  // Once 300 is free, both a taken hint and an invalid one find it.
  EXPECT_EQ(bank_.FindFreeKeymapSlot(140), 300);
  EXPECT_EQ(bank_.FindFreeKeymapSlot(-1), 300);
}

class BankIsSameItemTest : public BankTest {
 protected:
  // Stores a 32-byte keymap, 22 header and 10 data bytes. If the put fails, the ASSERT here keeps
  // the test body from running.
  void SetUp() override {
    stored_ = Record(kItemKindKeymap, 140, "Map", 10);
    ASSERT_NE(bank_.PutKeymap(140, stored_.data(), stored_.size()), 0);
  }
  std::vector<uint8_t> stored_;
};

TEST_F(BankIsSameItemTest, ComparesEverythingButByteOneAndWritesTheNumberBack) {
  struct Case {
    const char* what;
    size_t offset;  // byte changed in the given record (SIZE_MAX: none)
    uint8_t value;
    bool same;
  };
  // The offsets follow the record's layout: kind at 0, item number at 2-3, data length from 4,
  // name from 6, data from 22. Offset 31 is therefore the last byte of the 32-byte record.
  const Case cases[] = {
      {"identical", SIZE_MAX, 0, true},
      {"reserved byte", 1, 0x7F, true},
      {"item number low byte", 2, 0x99, true},
      {"item number high byte", 3, 0x01, true},
      {"kind", 0, kItemKindSampleHeader, false},  // then it names another table
      {"data length", 4, 11, false},
      {"name", 6, 'X', false},
      {"last data byte", 31, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The comparison changes the stored block by writing the given number into it, so each case
    // must start from a fresh copy.
    ASSERT_NE(bank_.PutKeymap(140, stored_.data(), stored_.size()), 0);
    auto given = stored_;
    // For the low byte the given number becomes 0x99 = 153 instead of 140. Since the stored number
    // is overwritten with it, numbers alone cannot make two items differ.
    if (c.offset != SIZE_MAX) given[c.offset] = c.value;
    EXPECT_EQ(bank_.IsSameItem(given.data(), given.size(), 140), c.same);
    // A changed kind sends the comparison to another table, so the keymap in slot 140 is not the
    // one written to.
    if (c.offset != 0) {
      // the stored record carries the given item number, whatever the outcome
      EXPECT_EQ(bank_.keymaps().ViewOf(140).number(), ItemRecordView(given.data(), 4).number());
    }
  }
}

TEST_F(BankIsSameItemTest, NumberIsWrittenBackEvenWhenTheRecordsDiffer) {
  auto given = Record(kItemKindKeymap, 141, "Other", 10);
  EXPECT_FALSE(bank_.IsSameItem(given.data(), given.size(), 140));
  // IsSameItem is not a pure query: a caller that gets false still has the stored item renumbered
  // from 140 to 141.
  EXPECT_EQ(bank_.keymaps().ViewOf(140).number(), 141);
  // A record longer than the stored block differs, and still leaves its number behind.
  auto longer = Record(kItemKindKeymap, 142, "Map", 11);
  EXPECT_FALSE(bank_.IsSameItem(longer.data(), longer.size(), 140));
  EXPECT_EQ(bank_.keymaps().ViewOf(140).number(), 142);
  // Only the number field is written; the block keeps its 32 bytes.
  EXPECT_EQ(bank_.keymaps().SizeOf(140), stored_.size());
}

TEST_F(BankIsSameItemTest, ComparesOnlyWithinBothBlocks) {
  auto longer = stored_;
  // One byte more than the 32 stored. The common part matches, but reading on would leave the
  // stored block.
  longer.push_back(0);
  EXPECT_FALSE(bank_.IsSameItem(longer.data(), longer.size(), 140));  // larger than the block
  // The size passed in sets how much is compared: with 22 only the headers are, and differing data
  // would go unnoticed.
  EXPECT_TRUE(bank_.IsSameItem(stored_.data(), 22, 140));  // a prefix is compared as given
  // Three bytes end before the item number at 2-3 is complete, so there is no number to write
  // back.
  EXPECT_FALSE(bank_.IsSameItem(stored_.data(), 3, 140));
  EXPECT_FALSE(bank_.IsSameItem(nullptr, 32, 140));
}

TEST_F(BankIsSameItemTest, KindSelectsTheTable) {
  auto program = stored_;
  program[0] = kItemKindProgram;
  EXPECT_FALSE(bank_.IsSameItem(program.data(), program.size(), 140));  // program 140 is empty
  ASSERT_NE(bank_.PutProgram(140, program.data(), program.size()), 0);
  EXPECT_TRUE(bank_.IsSameItem(program.data(), program.size(), 140));
  for (uint8_t kind : {0, 4, 5}) {
    auto other = stored_;
    other[0] = kind;
    EXPECT_FALSE(bank_.IsSameItem(other.data(), other.size(), 140));
  }
  for (int slot : {-1, 512, 139})
    EXPECT_FALSE(bank_.IsSameItem(stored_.data(), stored_.size(), slot));
}

TEST_F(BankTest, ProgramNamesInSlotOrder) {
  auto seven = Record(kItemKindProgram, 7, "Seventh", 2);
  auto three = Record(kItemKindProgram, 3, "Third", 2);
  // Stored as 7 and then 3, so a list in order of insertion would fail the comparison below.
  ASSERT_NE(bank_.PutProgram(7, seven.data(), seven.size()), 0);
  ASSERT_NE(bank_.PutProgram(3, three.data(), three.size()), 0);
  // Room for two entries and one guard byte, which must still be 0xEE afterwards.
  std::vector<uint8_t> out(2 * kNamesEntrySize + 1, 0xEE);
  EXPECT_EQ(bank_.ListProgramNames(out.data(), out.size()), 2);
  // An entry is the two-byte number, low byte first, followed by the 16 name bytes found at 6-21
  // of the record: 18 bytes in all.
  std::vector<uint8_t> expected = {3, 0};
  expected.insert(expected.end(), three.begin() + 6, three.begin() + 22);
  expected.insert(expected.end(), {7, 0});
  expected.insert(expected.end(), seven.begin() + 6, seven.begin() + 22);
  expected.push_back(0xEE);
  EXPECT_EQ(out, expected);
}

TEST_F(BankTest, NamesListStopsAtTheCapacity) {
  auto r = Record(kItemKindKeymap, 1, "k", 0);
  for (int slot : {1, 2, 3}) ASSERT_NE(bank_.PutKeymap(slot, r.data(), r.size()), 0);
  // Entries are written whole or not at all. 53 bytes hold two entries of 18 with 17 left over,
  // one short of a third; 54 hold three.
  const std::pair<size_t, int> cases[] = {{0, 0}, {17, 0}, {18, 1}, {53, 2}, {54, 3}, {1000, 3}};
  for (auto [capacity, entries] : cases) {
    SCOPED_TRACE(capacity);
    std::vector<uint8_t> out(capacity + 4, 0xEE);
    EXPECT_EQ(bank_.ListKeymapNames(out.data(), capacity), entries);
    // Everything past the last whole entry must be untouched, both the unused part of the capacity
    // and the four guard bytes behind it.
    for (size_t i = entries * kNamesEntrySize; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
  }
  EXPECT_EQ(bank_.ListKeymapNames(nullptr, 1000), 0);
}

TEST_F(BankTest, SampleHeaderNamesStopAtTheLimit) {
  auto r = Record(kItemKindSampleHeader, 600, "High", 0);
  ASSERT_NE(bank_.PutSampleHeader(600, r.data(), r.size()), 0);
  std::vector<uint8_t> out(kNamesEntrySize);
  // Slot 600 is occupied but lies above the limit of 512, so it is left out until the limit is
  // raised.
  EXPECT_EQ(bank_.ListSampleHeaderNames(out.data(), out.size()), 0);
  values_.RaiseSampleHeaderLimit();
  EXPECT_EQ(bank_.ListSampleHeaderNames(out.data(), out.size()), 1);
  EXPECT_EQ(NamesEntryView(out.data(), out.size()).number(), 600);
}

TEST_F(BankTest, NamesListOfARecordStoredShorterThanItsHeader) {
  // Store puts the raw block into the table without the header check of PutProgram, which would
  // refuse these 8 bytes.
  ASSERT_TRUE(bank_.programs().Store(9, {3, 0, 0x21, 0, 0, 0, 'a', 'b'}));
  std::vector<uint8_t> out(kNamesEntrySize, 0xEE);
  EXPECT_EQ(bank_.ListProgramNames(out.data(), out.size()), 1);
  // The entry's number is the record's own 0x21, not slot 9. Only two name bytes exist from offset
  // 6 on; the rest of the name must be filled with zeros, not read past the block.
  std::vector<uint8_t> expected = {0x21, 0, 'a', 'b'};
  expected.resize(kNamesEntrySize, 0);
  EXPECT_EQ(out, expected);
}

TEST_F(BankTest, ClearEmptiesEverythingButTheVersion) {
  auto r = Record(kItemKindProgram, 1, "p", 2);
  bank_.PutProgram(1, r.data(), r.size());
  bank_.PutKeymap(2, r.data(), r.size());
  bank_.PutSampleHeader(1000, r.data(), r.size());  // above the limit: still freed
  bank_.AddAlias(1, 2);
  bank_.AppendSampleRecord(SampleRecordBlock(1, "a.wav"));
  bank_.m_nChanges = 5;
  bank_.m_strFilePath = "bank.sbf";
  bank_.m_strDescription = "desc";
  // Differs from the 0x0102 of a new bank, so that a version kept by Clear can be told from one
  // set back to its default.
  bank_.m_nFormatVersion = 0x0100;
  bank_.Clear();
  EXPECT_EQ(bank_.NumPrograms() + bank_.NumKeymaps() + bank_.NumSampleHeaders(), 0);
  EXPECT_EQ(bank_.NumAliases() + bank_.NumSampleRecords(), 0);
  EXPECT_FALSE(bank_.sample_headers().IsOccupied(1000));
  EXPECT_EQ(bank_.m_nChanges, 0);
  EXPECT_TRUE(bank_.m_strFilePath.empty());
  EXPECT_TRUE(bank_.m_strDescription.empty());
  EXPECT_EQ(bank_.m_nFormatVersion, 0x0100);
}

TEST_F(BankTest, DeleteSampleRecordKeepsTheOrderOfTheRest) {
  ASSERT_TRUE(bank_.AppendSampleRecord(SampleRecordBlock(400, "a.wav")));
  ASSERT_TRUE(bank_.AppendSampleRecord(SampleRecordBlock(401, "b.wav")));
  ASSERT_TRUE(bank_.AppendSampleRecord(SampleRecordBlock(402, "c.wav")));
  bank_.DeleteSampleRecord(400);
  ASSERT_EQ(bank_.NumSampleRecords(), 2);
  // Indexes are not stable: deleting the record at 0 moves 401 from 1 to 0 and 402 from 2 to 1, so
  // an index kept from before the delete is out of date.
  EXPECT_EQ(bank_.FindSampleRecord(401), 0);
  EXPECT_EQ(bank_.FindSampleRecord(402), 1);
  EXPECT_EQ(bank_.FindSampleRecord(400), -1);
  // 400 is already gone and the other two are outside the table; none of them may remove a
  // neighbour.
  for (int number : {400, -1, 1024}) bank_.DeleteSampleRecord(number);
  EXPECT_EQ(bank_.NumSampleRecords(), 2);
}

TEST_F(BankTest, DeleteSampleRecordDoesNotResolveAliases) {
  ASSERT_TRUE(bank_.AddAlias(700, 650));
  ASSERT_TRUE(bank_.AppendSampleRecord(SampleRecordBlock(650, "a.wav")));
  // Unlike FindSampleRecord, the delete takes the number literally: 700 leads to 650 by alias, but
  // the record of 650 stays.
  bank_.DeleteSampleRecord(700);
  EXPECT_EQ(bank_.NumSampleRecords(), 1);
  // A number may have several records; appending does not replace the earlier one.
  ASSERT_TRUE(bank_.AppendSampleRecord(SampleRecordBlock(650, "b.wav")));
  bank_.DeleteSampleRecord(650);  // only the first record of the number goes
  ASSERT_EQ(bank_.NumSampleRecords(), 1);
  EXPECT_EQ(SampleRecordView(bank_.sample_records().BlockAt(0), bank_.sample_records().SizeAt(0))
                .file_name(),
            "b.wav");
}

TEST_F(BankTest, FindSampleRecordByFileMatchesNameExactlyAndChannel) {
  ASSERT_TRUE(bank_.AppendSampleRecord(SampleRecordBlock(400, "Piano.wav", 1)));
  ASSERT_TRUE(bank_.AppendSampleRecord(SampleRecordBlock(401, "Piano.wav", 2)));
  // Both records share the name, so the channel decides, and the answer is the index in the list.
  EXPECT_EQ(bank_.FindSampleRecordByFile("Piano.wav", 2), 1);
  EXPECT_EQ(bank_.FindSampleRecordByFile("Piano.wav", 1), 0);
  // Letter case counts, and below a matching name with another channel or a mere prefix of the
  // name is not enough.
  EXPECT_EQ(bank_.FindSampleRecordByFile("piano.wav", 1), -1);
  EXPECT_EQ(bank_.FindSampleRecordByFile("Piano.wav", 0), -1);
  EXPECT_EQ(bank_.FindSampleRecordByFile("Piano.wa", 1), -1);
}

TEST_F(BankTest, AppendSampleRecordRefusesInconsistentBlocks) {
  auto block = SampleRecordBlock(400, "a.wav");
  auto lying = block;
  // Byte 0 is the low byte of the size field, so adding one makes the claimed size disagree with
  // the vector's length.
  lying[0] += 1;  // the size field claims a byte more than the block has
  EXPECT_FALSE(bank_.AppendSampleRecord(lying));
  EXPECT_FALSE(bank_.AppendSampleRecord({}));
  // The first four bytes still claim the size of the full block, so a cut record is caught by the
  // same disagreement.
  EXPECT_FALSE(bank_.AppendSampleRecord(std::vector<uint8_t>(block.begin(), block.begin() + 4)));
  EXPECT_EQ(bank_.NumSampleRecords(), 0);
  // The same block can be added again and again until kCapacity is reached; then even a consistent
  // one is refused.
  for (size_t i = 0; i < RecordList::kCapacity; ++i) ASSERT_TRUE(bank_.AppendSampleRecord(block));
  EXPECT_FALSE(bank_.AppendSampleRecord(block));
  EXPECT_EQ(bank_.NumSampleRecords(), RecordList::kCapacity);
}

}  // namespace
}  // namespace sorcom
