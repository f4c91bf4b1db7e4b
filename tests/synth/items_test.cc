// Single items of a synth against an emulated synth: the set operations send first and
// file the record only once the synth accepted it, refuse bad records before sending,
// and follow the synth when it already holds the item; the get operations answer from the
// synth bank; the sample name and the program fetch ask the synth.
#include "synth/items.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bank/item_record.h"
#include "base/result_codes.h"
#include "item_fixture.h"
#include "support/item_records.h"

namespace sorcom {
namespace {

using sorcom_emu::Fault;
using testing::ItemRecord;

class SynthItemsTest : public testing::ItemFixture {
 protected:
  size_t LastLength() const { return e->Log().back().bytes.size(); }
  std::vector<uint8_t> Stored(uint8_t kind, int n) {
    return ItemFixture::Stored(kind == kItemKindProgram  ? s->m_bank.programs()
                               : kind == kItemKindKeymap ? s->m_bank.keymaps()
                                                         : s->m_bank.sample_headers(),
                               n);
  }
  int16_t Set(const std::vector<uint8_t>& r, int n, int size = -1) {
    return SetItemInSynth(*s, r[0], r.data(), n, size < 0 ? static_cast<int>(r.size()) : size);
  }
};

TEST_F(SynthItemsTest, SetSendsFirstAndReplacesTheSlotOnceAccepted) {
  const auto old = ItemRecord(kItemKindProgram, 40, 56, 1);
  e->PutRamItem(old);
  s->m_bank.PutProgram(40, old.data(), old.size());
  const auto edited = ItemRecord(kItemKindProgram, 40, 56, 2);
  EXPECT_EQ(Set(edited, 40), kResultOk);
  // Comparison, free memory, the put's own comparison, the put (96 bytes for 78).
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{2, 12, 2, 3}));
  EXPECT_EQ(LastLength(), 96u);
  EXPECT_EQ(e->FindItem(kItemKindProgram, 40), edited);
  EXPECT_EQ(Stored(kItemKindProgram, 40), edited);
  EXPECT_EQ(s->m_bank.NumPrograms(), 1);
  EXPECT_EQ(Dirty(), "1");
  EXPECT_EQ(s->m_nSynthChanges, 1);
}

TEST_F(SynthItemsTest, RefusedSetKeepsTheOldItemAndWritesNoDirtyKey) {
  const auto old = ItemRecord(kItemKindKeymap, 200, 30, 1);
  s->m_bank.PutKeymap(200, old.data(), old.size());
  e->RefusePuts(1, kItemKindKeymap);
  EXPECT_EQ(Set(ItemRecord(kItemKindKeymap, 200, 30, 2), 200), kResultNotAccepted);
  EXPECT_EQ(Stored(kItemKindKeymap, 200), old);
  EXPECT_EQ(Dirty(), "<absent>");
  EXPECT_EQ(s->m_nSynthChanges, 0);
}

TEST_F(SynthItemsTest, ItemTheSynthHoldsIsNotSentAndTheSlotFollowsTheSynth) {
  auto in_synth = ItemRecord(kItemKindSampleHeader, 400, 24, 3);
  in_synth[1] = 9;  // the reserved byte never counts
  e->PutRamItem(in_synth);
  const auto stale = ItemRecord(kItemKindSampleHeader, 400, 24, 4);
  s->m_bank.PutSampleHeader(400, stale.data(), stale.size());
  const auto record = ItemRecord(kItemKindSampleHeader, 400, 24, 3);
  EXPECT_EQ(Set(record, 400), kResultOk);
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{2}));  // the comparison only
  EXPECT_EQ(Stored(kItemKindSampleHeader, 400), record);
  EXPECT_EQ(s->m_nSynthChanges, 0);
  EXPECT_EQ(Dirty(), "<absent>");
}

TEST_F(SynthItemsTest, RecordsAreCheckedAgainstTheirStatedLengthBeforeSending) {
  const auto program = ItemRecord(kItemKindProgram, 7, 56);  // 78 bytes
  struct Case {
    const char* what;
    const uint8_t* record;
    uint8_t table;
    int number, size;
    int16_t result;
  } cases[] = {
      {"null", nullptr, kItemKindProgram, 7, 78, kResultNullBuffer},
      {"shorter than a header", program.data(), kItemKindProgram, 7, 21, kResultNotAccepted},
      {"negative size", program.data(), kItemKindProgram, 7, -78, kResultNotAccepted},
      {"shorter than its data length + 22", program.data(), kItemKindProgram, 7, 77,
       kResultNotAccepted},
      {"another kind", program.data(), kItemKindKeymap, 7, 78, kResultNotAccepted},
      {"number past the table", program.data(), kItemKindProgram, 512, 78, kResultNotAccepted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetItemInSynth(*s, c.table, c.record, c.number, c.size), c.result);
  }
  EXPECT_TRUE(e->Log().empty());
  EXPECT_EQ(s->m_bank.NumPrograms() + s->m_bank.NumKeymaps(), 0);

  // A stated length beyond the record: exactly data length + 22 bytes are sent and kept.
  auto padded = program;
  padded.resize(120, 0x55);
  EXPECT_EQ(Set(padded, 7), kResultOk);
  EXPECT_EQ(LastLength(), 96u);
  EXPECT_EQ(e->FindItem(kItemKindProgram, 7), program);
  EXPECT_EQ(Stored(kItemKindProgram, 7), program);
}

TEST_F(SynthItemsTest, FreePatchMemoryMustExceedTheRecord) {
  const auto header = ItemRecord(kItemKindSampleHeader, 401, 78);  // 100 bytes
  e->set_free_memory(100, 0);
  EXPECT_EQ(Set(header, 401), kResultNoPatchMemory);
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{2, 12}));
  EXPECT_EQ(s->m_bank.NumSampleHeaders(), 0);
  EXPECT_EQ(Dirty(), "<absent>");
  e->set_free_memory(101, 0);
  EXPECT_EQ(Set(header, 401), kResultOk);
  EXPECT_EQ(Stored(kItemKindSampleHeader, 401), header);
}

TEST_F(SynthItemsTest, FailedComparisonSendsAndASilentSynthHasNoRoom) {
  // The comparison's get fails once: the item counts as different and is sent, although
  // the synth holds it; the put's own comparison then finds it and sends nothing.
  const auto program = ItemRecord(kItemKindProgram, 30, 20);
  e->PutRamItem(program);
  e->FailNextExchange(2, kItemKindProgram, 30, Fault::kShortReply);
  EXPECT_EQ(Set(program, 30), kResultOk);
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{2, 12, 2}));
  EXPECT_EQ(Stored(kItemKindProgram, 30), program);
  // A silent synth reports no free memory.
  e->set_fault(Fault::kSilent);
  s->m_nTimeout = 50;
  EXPECT_EQ(Set(ItemRecord(kItemKindProgram, 31, 20), 31), kResultNoPatchMemory);
  EXPECT_EQ(s->m_bank.NumPrograms(), 1);
}

TEST_F(SynthItemsTest, SlotChangedByAnotherClientDuringTheExchangesIsLookedUpAgain) {
  // While the put is on its way, another client empties the slot and fills its neighbour.
  const auto old = ItemRecord(kItemKindProgram, 40, 200, 1);
  s->m_bank.PutProgram(40, old.data(), old.size());
  const auto neighbour = ItemRecord(kItemKindProgram, 41, 8);
  s->m_exchangeObserver = [&](const CSynth::Exchange&) {
    if (s->m_pTransmit[4] != 3) return;
    s->m_bank.DeleteProgram(40);
    s->m_bank.PutProgram(41, neighbour.data(), neighbour.size());
  };
  const auto edited = ItemRecord(kItemKindProgram, 40, 10, 2);
  EXPECT_EQ(Set(edited, 40), kResultOk);
  EXPECT_EQ(Stored(kItemKindProgram, 40), edited);
  EXPECT_EQ(Stored(kItemKindProgram, 41), neighbour);
  EXPECT_EQ(s->m_bank.NumPrograms(), 2);
}

TEST_F(SynthItemsTest, GetAnswersFromTheSynthBankInTheOrderOfItsChecks) {
  const auto keymap = ItemRecord(kItemKindKeymap, 140, 30);
  s->m_bank.PutKeymap(140, keymap.data(), keymap.size());
  std::vector<uint8_t> buffer(keymap.size(), 0xAA);
  struct Case {
    uint8_t kind;
    uint8_t* buffer;
    int number;
    int16_t result;
  } cases[] = {
      {kItemKindProgram, nullptr, 1, kResultNullBuffer},
      {kItemKindProgram, buffer.data(), 1, kResultNoProgram},
      {kItemKindKeymap, buffer.data(), 141, kResultNoKeymap},
      {kItemKindSampleHeader, buffer.data(), 2000, kResultNoSampleHeader},
      {kItemKindSampleHeader, buffer.data(), -1, kResultNoSampleHeader},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetItemFromSynthBank(*s, c.kind, c.buffer, c.number), c.result);
  }
  EXPECT_EQ(buffer, std::vector<uint8_t>(keymap.size(), 0xAA));
  EXPECT_EQ(GetItemFromSynthBank(*s, kItemKindKeymap, buffer.data(), 140), kResultOk);
  EXPECT_EQ(buffer, keymap);
  EXPECT_TRUE(e->Log().empty());
}

TEST_F(SynthItemsTest, SampleNameComesFromTheSynthOrLeavesTheBufferAlone) {
  e->PutRamItem(ItemRecord(kItemKindSampleHeader, 500, 8, 1, "SixteenCharsName"));
  e->PutRamItem(ItemRecord(kItemKindSampleHeader, 501, 8, 1, "Piano"));
  char buffer[20];
  std::memset(buffer, 'x', sizeof buffer);
  GetSampleName(*s, 500, buffer);
  EXPECT_EQ(std::string(buffer), "SixteenCharsName");
  EXPECT_EQ(buffer[17], 'x');
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{1}));
  EXPECT_EQ(LastLength(), 59u);  // the 46-byte sample-header selector
  GetSampleName(*s, 501, buffer);
  EXPECT_EQ(std::string(buffer), "Piano");

  const std::string before = buffer;
  GetSampleName(*s, 502, buffer);   // the synth holds none
  GetSampleName(*s, 1024, buffer);  // past the table: not asked
  GetSampleName(*s, 500, nullptr);  // asked, nothing written
  e->set_fault(Fault::kSilent);
  s->m_nTimeout = 50;
  GetSampleName(*s, 500, buffer);
  EXPECT_EQ(std::string(buffer), before);
  // The silent query is followed by the check a timeout sends (a version report).
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{1, 1, 1, 1, 1, 10}));
}

TEST_F(SynthItemsTest, ProgramListFetchesAHeldProgramOnly) {
  e->PutRamItem(ItemRecord(kItemKindProgram, 9, 56));
  FetchProgramForSampleList(*s, 9);
  FetchProgramForSampleList(*s, 10);
  EXPECT_EQ(Commands(), (std::vector<uint8_t>{1, 2, 1}));
  for (const auto& m : e->Log()) EXPECT_EQ(m.bytes.size(), 38u);  // 28-byte selectors
}

}  // namespace
}  // namespace sorcom
