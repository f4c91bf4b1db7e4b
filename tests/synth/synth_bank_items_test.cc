// Item edits of a synth bank against an emulated synth: the messages each one sends (as
// the synth received them), what the synth and the synth bank hold afterwards, the
// synth's "Dirty" key and change count, the busy flag around the inserts and the
// sample-data delete, and the records refused before anything is sent.
#include "synth/synth_bank_items.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "bank/alias_record.h"
#include "bank/item_record.h"
#include "base/coding.h"
#include "base/result_codes.h"
#include "item_fixture.h"
#include "support/item_records.h"

namespace sorcom {
namespace {

using sorcom_emu::Fault;
using testing::ItemRecord;
using testing::KeymapPlaying;
using testing::SampleRecordOf;

// Runs inserts, deletes and the undo on a CSynth joined to an emulated synth, then compares the
// two sides. A test calls an edit function on s, reads the traffic from the emulator e, and checks
// what e and s->m_bank hold afterwards. The edits also touch shared state: the busy flag in app,
// the "Dirty" key and m_nSynthChanges. All of this builds up within a test, so ClearLog is called
// where a later step must be judged on its own messages.
class SynthBankItemsTest : public testing::ItemFixture {
 protected:
  void SetUp() override {
    ItemFixture::SetUp();
    // Runs at each exchange, so busy_seen gets one entry per message, in sending order. ClearLog
    // on the emulator does not empty it, so it has to be compared before a test makes further
    // edits.
    s->m_exchangeObserver = [this](const CSynth::Exchange&) { busy_seen.push_back(app->m_bBusy); };
  }
  std::vector<int16_t> busy_seen;
};

TEST_F(SynthBankItemsTest, InsertAsksFreeMemorySendsAndFilesTheRecordUnderTheBusyFlag) {
  const auto program = ItemRecord(kItemKindProgram, 40, 56);  // 78 bytes: a 96-byte put
  EXPECT_EQ(InsertItemInSynthBank(*s, kItemKindProgram, program.data(), 40), kResultOk);
  // Free memory, the comparison's get, the put.
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{12, 2, 3}));
  const auto log = Main();
  ASSERT_EQ(log.size(), 3u);
  // The record travels as 7-bit bytes: 78 * 8 / 7 rounds up to 90, and the frame (F0 07 21 01, the
  // command, F7) adds 6, which makes 96.
  EXPECT_EQ(log[2].bytes.size(), 96u);
  EXPECT_EQ(Request(log[2], 78), program);
  EXPECT_EQ(e->FindItem(kItemKindProgram, 40), program);
  EXPECT_EQ(Stored(s->m_bank.programs(), 40), program);
  EXPECT_EQ(busy_seen, (std::vector<int16_t>{1, 1, 1}));
  EXPECT_EQ(app->m_bBusy, 0);
  EXPECT_EQ(Dirty(), "1");
  EXPECT_EQ(s->m_nSynthChanges, 1);

  // The same item again: accepted without a put.
  e->ClearLog();
  EXPECT_EQ(InsertItemInSynthBank(*s, kItemKindProgram, program.data(), 40), kResultOk);
  // The get returned the same bytes, so command 3 is missing from the list.
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{12, 2}));
  // The skipped put still counts as a change, so the count cannot be used to tell how many puts
  // went out.
  EXPECT_EQ(s->m_nSynthChanges, 2);
}

TEST_F(SynthBankItemsTest, InsertedRecordGoesToTheSynthAndTheBankUnderTheSlotNumber) {
  for (uint8_t kind : {kItemKindProgram, kItemKindKeymap, kItemKindSampleHeader}) {
    SCOPED_TRACE(int{kind});
    e->ClearLog();
    // The record carries number 9 but is inserted at slot 5, so the two numbers can be told apart
    // in every check below.
    const auto record = ItemRecord(kind, 9, 30, kind);
    auto as_five = record;
    // The writer changes the bytes of as_five in place. Only the number differs from the record,
    // so comparing whole records also proves that the insert alters nothing else.
    ItemRecordWriter{as_five.data(), as_five.size()}.set_number(5);
    ASSERT_EQ(InsertItemInSynthBank(*s, kind, record.data(), 5), kResultOk);
    const auto log = Main();
    ASSERT_FALSE(log.empty());
    // The put is the last message of an insert, after the memory report and the comparison's get,
    // so back() finds it without relying on the length of the log.
    EXPECT_EQ(Request(log.back(), as_five.size()), as_five);
    EXPECT_EQ(e->FindItem(kind, 5), as_five);
    EXPECT_FALSE(e->FindItem(kind, 9).has_value());
    const SlotTable& table = kind == kItemKindProgram  ? s->m_bank.programs()
                             : kind == kItemKindKeymap ? s->m_bank.keymaps()
                                                       : s->m_bank.sample_headers();
    EXPECT_EQ(Stored(table, 5), as_five);
    EXPECT_FALSE(table.IsOccupied(9));
  }
}

TEST_F(SynthBankItemsTest, InsertNeedsFreeMemoryAboveTheRecordSize) {
  const auto header = ItemRecord(kItemKindSampleHeader, 400, 78);  // 100 bytes
  const auto alias = MakeAliasRecord(700, 400);
  struct Case {
    const char* what;
    uint32_t free;
    bool alias;
    int16_t result;
  } cases[] = {
      {"100 free for 100 bytes", 100, false, kResultNoPatchMemory},
      {"101 free", 101, false, kResultOk},
      {"6 free for an alias", 6, true, kResultNoPatchMemory},
      {"7 free for an alias", 7, true, kResultOk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    e->ClearLog();
    e->set_free_memory(c.free, 0);
    const int16_t changes = s->m_nSynthChanges;
    const int16_t result =
        c.alias ? InsertAliasInSynthBank(*s, alias.data())
                : InsertItemInSynthBank(*s, kItemKindSampleHeader, header.data(), 400);
    EXPECT_EQ(result, c.result);
    if (c.result == kResultNoPatchMemory) {
      EXPECT_EQ(Commands(), (std::vector<uint8_t>{12}));  // nothing sent but the report
      EXPECT_EQ(s->m_nSynthChanges, changes);
    } else {
      EXPECT_EQ(s->m_nSynthChanges, changes + 1);
    }
  }
  EXPECT_EQ(Stored(s->m_bank.sample_headers(), 400), header);
  EXPECT_EQ(s->m_bank.ResolveSampleNumber(700), 400);
  EXPECT_EQ(e->AliasTarget(700), 400);
}

TEST_F(SynthBankItemsTest, RefusedInsertKeepsTheBankAndStillRecordsTheChange) {
  const auto old = ItemRecord(kItemKindKeymap, 200, 30, 1);
  // Placed in the bank directly, without a message. It differs from the new keymap only in the
  // last ItemRecord argument, so a bank overwritten despite the refusal would show in the
  // comparison.
  s->m_bank.PutKeymap(200, old.data(), old.size());
  e->set_fault(Fault::kRefusePuts);
  const auto keymap = ItemRecord(kItemKindKeymap, 200, 30, 2);
  const auto alias = MakeAliasRecord(700, 400);
  EXPECT_EQ(InsertItemInSynthBank(*s, kItemKindKeymap, keymap.data(), 200), kResultNotAccepted);
  EXPECT_EQ(InsertAliasInSynthBank(*s, alias.data()), kResultNotAccepted);
  EXPECT_EQ(Stored(s->m_bank.keymaps(), 200), old);
  EXPECT_EQ(s->m_bank.NumAliases(), 0);
  EXPECT_EQ(Dirty(), "1");
  // Both refused edits count, one each, although neither reached the bank.
  EXPECT_EQ(s->m_nSynthChanges, 2);
}

TEST_F(SynthBankItemsTest, RecordsThatCannotBeSentOrFiledAreRefusedBeforeAnything) {
  const auto program = ItemRecord(kItemKindProgram, 5, 20);
  // With its 22 leading bytes this record is 3583 long. The limit is 3582, which packs to 4094
  // bytes and makes a 4100-byte message with its frame.
  const auto too_long = ItemRecord(kItemKindProgram, 5, 3583 - 22);  // one byte past a message
  struct Case {
    const char* what;
    // The kind passed to the insert, kept apart from the kind inside the record so that a case can
    // make them disagree.
    uint8_t table;
    const uint8_t* record;
    int slot;
    int16_t result;
  } cases[] = {
      {"null", kItemKindProgram, nullptr, 5, kResultNullBuffer},
      {"another kind", kItemKindSampleHeader, program.data(), 5, kResultNotAccepted},
      {"slot past the table", kItemKindProgram, program.data(), 512, kResultNotAccepted},
      {"longer than a message", kItemKindProgram, too_long.data(), 5, kResultNotAccepted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(InsertItemInSynthBank(*s, c.table, c.record, c.slot), c.result);
  }
  EXPECT_EQ(InsertAliasInSynthBank(*s, nullptr), kResultNullBuffer);
  // Nothing clears the log in the loop, so this one check covers the four cases and the null alias
  // together.
  EXPECT_TRUE(e->Log().empty());
  EXPECT_EQ(Dirty(), "<absent>");
  EXPECT_EQ(s->m_nSynthChanges, 0);
  // The largest record one message carries goes through.
  const auto largest = ItemRecord(kItemKindProgram, 5, 3582 - 22);
  EXPECT_EQ(InsertItemInSynthBank(*s, kItemKindProgram, largest.data(), 5), kResultOk);
  EXPECT_EQ(e->FindItem(kItemKindProgram, 5), largest);
}

TEST_F(SynthBankItemsTest, AliasForANumberThatHasOneIsReplacedInPlace) {
  const auto first = MakeAliasRecord(700, 400);
  const auto second = MakeAliasRecord(701, 401);
  const auto again = MakeAliasRecord(700, 402);
  // The order matters: 701 is added between the two records for 700, so a replacement that removed
  // and appended would leave 700 in the second block, not the first.
  for (const auto* r : {&first, &second, &again}) {
    EXPECT_EQ(InsertAliasInSynthBank(*s, r->data()), kResultOk);
  }
  const auto log = Main();
  // Each alias takes two messages, the memory report and the put, with no comparison get. Index 5
  // is therefore the third put.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[5].bytes.size(), 11u);
  // Numbers go low byte first: 0x02BC is 700 and 0x0192 is 402.
  EXPECT_EQ(Request(log[5], 4), (std::vector<uint8_t>{0xBC, 0x02, 0x92, 0x01}));
  EXPECT_EQ(e->AliasTarget(700), 402);
  ASSERT_EQ(s->m_bank.NumAliases(), 2);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), s->m_bank.aliases().BlockAt(0)));
}

TEST_F(SynthBankItemsTest, DeletesTellTheSynthAndEmptyTheSlot) {
  const auto program = ItemRecord(kItemKindProgram, 3, 10);
  e->PutRamItem(program);
  s->m_bank.PutProgram(3, program.data(), program.size());
  EXPECT_EQ(DeleteItemInSynthBank(*s, kItemKindProgram, 3), kResultOk);
  EXPECT_EQ(DeleteItemInSynthBank(*s, kItemKindKeymap, 140), kResultOk);  // empty: still sent
  const auto log = Main();
  ASSERT_EQ(log.size(), 2u);
  // A delete carries a 22-byte record: 22 * 8 / 7 rounds up to 26, plus 6 for the frame.
  EXPECT_EQ(log[0].bytes.size(), 32u);
  EXPECT_EQ(Request(log[0], 4), (std::vector<uint8_t>{3, 0, 3, 0}));
  EXPECT_EQ(Request(log[1], 4), (std::vector<uint8_t>{1, 0, 140, 0}));
  EXPECT_FALSE(e->FindItem(kItemKindProgram, 3).has_value());
  EXPECT_EQ(s->m_bank.NumPrograms(), 0);
  // The delete of the empty keymap slot counts as well.
  EXPECT_EQ(s->m_nSynthChanges, 2);
  // Numbers outside their tables: nothing sent, nothing recorded.
  e->ClearLog();
  // 512, -1 and 1024 lie just outside their ranges. The result is still kResultOk, so a caller
  // cannot learn from it that nothing was done.
  EXPECT_EQ(DeleteItemInSynthBank(*s, kItemKindProgram, 512), kResultOk);
  EXPECT_EQ(DeleteSampleInSynthBank(*s, -1), kResultOk);
  EXPECT_EQ(DeleteSampleHeaderInSynthBank(*s, 1024), kResultOk);
  EXPECT_TRUE(e->Log().empty());
  EXPECT_EQ(s->m_nSynthChanges, 2);
}

TEST_F(SynthBankItemsTest, SampleHeaderDeleteSendsWhatItRemovesAndCountsOnce) {
  // 700 -> 650, 650 external, nothing plays either.
  const auto target = ItemRecord(kItemKindSampleHeader, 650, 10);
  const auto alias_header = ItemRecord(kItemKindSampleHeader, 700, 10);
  s->m_bank.PutSampleHeader(650, target.data(), target.size());
  s->m_bank.PutSampleHeader(700, alias_header.data(), alias_header.size());
  s->m_bank.AppendSampleRecord(SampleRecordOf(650));
  s->m_bank.AddAlias(700, 650);
  EXPECT_EQ(DeleteSampleHeaderInSynthBank(*s, 700), kResultOk);
  const auto log = Main();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].bytes,
            (std::vector<uint8_t>{0xF0, 0x07, 0x21, 0x01, 0x07, 0x45, 0x00, 0x40, 0xF7}));
  EXPECT_EQ(Request(log[1], 4), (std::vector<uint8_t>{5, 0, 0xBC, 0x02}));  // the alias
  EXPECT_EQ(Request(log[2], 4), (std::vector<uint8_t>{2, 0, 0xBC, 0x02}));  // its header
  EXPECT_EQ(busy_seen, (std::vector<int16_t>{1, 0, 0}));  // only the data step holds the flag
  EXPECT_EQ(s->m_bank.NumSampleRecords(), 0);
  EXPECT_EQ(s->m_bank.NumAliases(), 0);
  EXPECT_FALSE(s->m_bank.sample_headers().IsOccupied(700));
  EXPECT_TRUE(s->m_bank.sample_headers().IsOccupied(650));
  EXPECT_EQ(s->m_nSynthChanges, 1);
}

TEST_F(SynthBankItemsTest, SampleHeaderPlayedThroughAnAliasStaysWithItsData) {
  const auto target = ItemRecord(kItemKindSampleHeader, 650, 10);
  s->m_bank.PutSampleHeader(650, target.data(), target.size());
  s->m_bank.AppendSampleRecord(SampleRecordOf(650));
  s->m_bank.AddAlias(700, 650);
  // The keymap names 700 and not 650, so the use of 650 can be found only by following the alias.
  const auto keymap = KeymapPlaying(130, {700});
  s->m_bank.PutKeymap(130, keymap.data(), keymap.size());
  EXPECT_EQ(DeleteSampleHeaderInSynthBank(*s, 650), kResultOk);
  EXPECT_TRUE(e->Log().empty());
  EXPECT_TRUE(s->m_bank.sample_headers().IsOccupied(650));
  // Holds only while both the alias and the sample record of 650 are still there.
  EXPECT_TRUE(s->m_bank.IsSampleExternal(700));
  EXPECT_EQ(s->m_nSynthChanges, 0);
  EXPECT_EQ(Dirty(), "<absent>");
}

TEST_F(SynthBankItemsTest, SampleDataDeleteResolvesTheAliasAndHoldsTheBusyFlag) {
  s->m_bank.AppendSampleRecord(SampleRecordOf(650));
  s->m_bank.AddAlias(700, 650);
  EXPECT_EQ(DeleteSampleInSynthBank(*s, 700), kResultOk);
  const auto log = Main();
  ASSERT_EQ(log.size(), 1u);
  // 0x028A is 650, the alias's target; 700 would be BC 02.
  EXPECT_EQ(Request(log[0], 2), (std::vector<uint8_t>{0x8A, 0x02}));
  EXPECT_EQ(busy_seen, (std::vector<int16_t>{1}));
  EXPECT_EQ(app->m_bBusy, 0);
  EXPECT_EQ(s->m_bank.NumSampleRecords(), 0);
  EXPECT_EQ(s->m_nSynthChanges, 1);
}

TEST_F(SynthBankItemsTest, ChangeCountStopsAtTheEndsOfItsRange) {
  s->m_nSynthChanges = std::numeric_limits<int16_t>::max();
  DeleteItemInSynthBank(*s, kItemKindProgram, 1);
  EXPECT_EQ(s->m_nSynthChanges, std::numeric_limits<int16_t>::max());
  // The undo takes 2 off the count, so from one above the minimum it would pass the end by one.
  // The result must stop at the minimum and not wrap to a positive count.
  s->m_nSynthChanges = std::numeric_limits<int16_t>::min() + 1;
  UndoInSynthBank(*s);
  EXPECT_EQ(s->m_nSynthChanges, std::numeric_limits<int16_t>::min());
  // An edit, its inverse and the undo report: back to 0, and "0" is written.
  s->m_nSynthChanges = 0;
  DeleteItemInSynthBank(*s, kItemKindProgram, 1);
  // Stands for the inverse edit. Deleting the same empty slot again still adds 1, so the undo
  // starts from 2 and ends at 0.
  DeleteItemInSynthBank(*s, kItemKindProgram, 1);
  EXPECT_EQ(Dirty(), "1");
  UndoInSynthBank(*s);
  EXPECT_EQ(s->m_nSynthChanges, 0);
  EXPECT_EQ(Dirty(), "0");
}

}  // namespace
}  // namespace sorcom
