// Copies between banks: the whole-bank copy, and the transfer of one program with the
// keymaps, sample headers, sample records and aliases it plays, renumbered where the
// destination's numbers are taken by something different.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank/alias_record.h"
#include "bank/bank.h"
#include "bank/bank_transfer.h"
#include "bank/item_edits.h"
#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "support/bank_records.h"

namespace sorcom {
namespace {

using Bytes = std::vector<uint8_t>;

// The fill byte makes two headers differ although their names agree; the tests use it to set "the
// same sample" apart from "another sample of that name".
Bytes Header(uint16_t number, const std::string& name, uint8_t fill = 0) {
  return testing::HeaderRecord(number, name, fill);
}
Bytes Keymap(uint16_t number, const std::vector<uint16_t>& samples) {
  return testing::KeymapRecord(number, samples);
}
Bytes Program(uint16_t number, const std::vector<uint16_t>& keymaps) {
  return testing::ProgramRecord(number, keymaps);
}

// A layer that cannot be read yields 0xFFFF, which is no number used in these tests, so a
// comparison with an expected number fails instead of crashing.
uint16_t LayerKeymap(const CBank& bank, int slot, size_t layer) {
  return bank.programs().ViewOf(slot).layer_keymap(layer).value_or(0xFFFF);
}
uint16_t EntrySample(const CBank& bank, int keymap, size_t entry) {
  return bank.keymaps().ViewOf(keymap).entry_sample(entry).value_or(0xFFFF);
}
// Reads the number written inside the record, not the slot it lies in; the two must agree after an
// item has moved.
uint16_t ItemNumber(const SlotTable& table, int slot) {
  return table.ViewOf(slot).number().value_or(0xFFFF);
}

// In the transfer tests synth_ is the source and scratch_ the destination. Both banks hold a
// pointer to the same library values, so a raised header limit applies to both.
class BankCopyTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves this helper only; the test is marked as failed but runs on.
  void Put(CBank& bank, SlotTable& table, const Bytes& record, int slot) {
    ASSERT_TRUE(table.Store(slot, record));
    (void)bank;
  }
  // The record's own number and its slot are the same here, as the banks expect of a stored
  // header.
  void PutHeader(CBank& bank, uint16_t n, const std::string& name, uint8_t fill = 0) {
    Put(bank, bank.sample_headers(), Header(n, name, fill), n);
  }
  // The path is only text at this point; none of the files named in these tests needs to exist.
  void AddRecord(CBank& bank, const std::string& file, uint16_t number, uint32_t rate) {
    SampleRecordFields f;
    f.number = number;
    f.bits_per_sample = 16;
    f.channel = 1;
    f.sample_rate = rate;
    f.sample_length = 16 * 100;
    ASSERT_TRUE(bank.AppendSampleRecord(MakeSampleRecord(file, f)));
  }
  int16_t Transfer(const Bytes& program, int slot) {
    return TransferProgramIntoBank(synth_, scratch_, program.data(), program.size(), slot);
  }

  // Must stay ahead of the banks: members are built in this order and destroyed in reverse, so the
  // values outlive the pointers to them.
  LibraryValues values_;
  CBank synth_{&values_};
  CBank scratch_{&values_};
};

TEST_F(BankCopyTest, CopyFromIsADeepCopyBelowTheLimit) {
  for (int p : {3, 8, 500}) Put(synth_, synth_.programs(), Program(p, {140}), p);
  Put(synth_, synth_.keymaps(), Keymap(140, {400}), 140);
  Put(synth_, synth_.keymaps(), Keymap(141, {401}), 141);
  for (int h : {0, 400, 401, 402, 600}) PutHeader(synth_, h, "h" + std::to_string(h));
  AddRecord(synth_, "/snd/a.wav", 400, 44100);
  AddRecord(synth_, "/snd/b.wav", 401, 22050);
  ASSERT_TRUE(synth_.AddAlias(402, 401));
  synth_.m_strFilePath = "/banks/x.sbf";
  synth_.m_strDescription = "described";
  synth_.m_nFormatVersion = 257;
  PutHeader(scratch_, 9, "old");
  scratch_.m_nChanges = 7;

  scratch_.CopyFrom(synth_);
  EXPECT_EQ(scratch_.NumPrograms(), 3);
  EXPECT_EQ(scratch_.NumKeymaps(), 2);
  EXPECT_EQ(scratch_.NumSampleHeaders(), 4);  // 600 is at or above the limit of 512
  EXPECT_FALSE(scratch_.sample_headers().IsOccupied(600));
  EXPECT_FALSE(scratch_.sample_headers().IsOccupied(9));
  for (int p : {3, 8, 500}) {
    EXPECT_EQ(Bytes(scratch_.programs().BlockOf(p),
                    scratch_.programs().BlockOf(p) + scratch_.programs().SizeOf(p)),
              Bytes(synth_.programs().BlockOf(p),
                    synth_.programs().BlockOf(p) + synth_.programs().SizeOf(p)));
  }
  ASSERT_EQ(scratch_.NumSampleRecords(), 2);
  EXPECT_EQ(scratch_.FindSampleRecord(401), 1);
  EXPECT_EQ(scratch_.NumAliases(), 1);
  EXPECT_EQ(scratch_.ResolveSampleNumber(402), 401);
  EXPECT_EQ(scratch_.m_strFilePath, "/banks/x.sbf");
  EXPECT_EQ(scratch_.m_strDescription, "described");
  EXPECT_EQ(scratch_.m_nFormatVersion, 257);
  EXPECT_EQ(scratch_.m_nChanges, 0);

  values_.RaiseSampleHeaderLimit();
  scratch_.CopyFrom(synth_);
  EXPECT_TRUE(scratch_.sample_headers().IsOccupied(600));
  scratch_.CopyFrom(scratch_);  // onto itself: nothing lost
  EXPECT_EQ(scratch_.NumSampleHeaders(), 5);
}

TEST_F(BankCopyTest, IntoAnEmptyBankEveryNumberIsKept) {
  Put(synth_, synth_.keymaps(), Keymap(140, {400, 450, 13}), 140);
  PutHeader(synth_, 400, "piano.wav");
  PutHeader(synth_, 450, "alias");
  PutHeader(synth_, 13, "rom");
  AddRecord(synth_, "/nowhere/piano.wav", 400, 44100);  // no such file: values kept
  ASSERT_TRUE(synth_.AddAlias(450, 400));

  ASSERT_EQ(Transfer(Program(9, {140}), 20), kResultOk);
  EXPECT_EQ(LayerKeymap(scratch_, 20, 0), 140);
  EXPECT_EQ(ItemNumber(scratch_.programs(), 20), 20);
  EXPECT_EQ(scratch_.NumKeymaps(), 1);
  for (size_t e = 0; e < 3; ++e)
    EXPECT_EQ(EntrySample(scratch_, 140, e), EntrySample(synth_, 140, e));
  EXPECT_EQ(scratch_.NumSampleHeaders(), 3);
  ASSERT_EQ(scratch_.NumSampleRecords(), 1);  // the alias gets no record of its own
  SampleRecordView record{scratch_.sample_records().BlockAt(0),
                          scratch_.sample_records().SizeAt(0)};
  EXPECT_EQ(record.number(), 400);
  EXPECT_EQ(record.sample_rate(), 44100u);
  EXPECT_EQ(record.bits_per_sample(), 16);
  EXPECT_EQ(record.file_name(), "/nowhere/piano.wav");
  EXPECT_EQ(scratch_.NumAliases(), 1);
  EXPECT_EQ(scratch_.ResolveSampleNumber(450), 400);
  EXPECT_EQ(scratch_.m_nChanges, 1);

  // The same program again: everything is reused, no second alias record.
  ASSERT_EQ(Transfer(Program(9, {140}), 21), kResultOk);
  EXPECT_EQ(scratch_.NumKeymaps(), 1);
  EXPECT_EQ(scratch_.NumSampleHeaders(), 3);
  EXPECT_EQ(scratch_.NumSampleRecords(), 1);
  EXPECT_EQ(scratch_.NumAliases(), 1);
  EXPECT_EQ(LayerKeymap(scratch_, 21, 0), 140);
  EXPECT_EQ(scratch_.m_nChanges, 2);
}

TEST_F(BankCopyTest, CollidingNumbersMoveAndReferencesFollow) {
  Put(synth_, synth_.keymaps(), Keymap(140, {400}), 140);
  PutHeader(synth_, 400, "mine.wav", 1);
  AddRecord(synth_, "/snd/mine.wav", 400, 32000);
  // The scratch bank holds different items under both numbers.
  Put(scratch_, scratch_.keymaps(), Keymap(140, {5}), 140);
  PutHeader(scratch_, 400, "theirs.wav", 2);
  PutHeader(scratch_, 330, "taken", 3);

  ASSERT_EQ(Transfer(Program(1, {140}), 1), kResultOk);
  EXPECT_EQ(LayerKeymap(scratch_, 1, 0), 130);  // first free keymap from 130
  EXPECT_EQ(ItemNumber(scratch_.keymaps(), 130), 130);
  EXPECT_EQ(EntrySample(scratch_, 130, 0), 331);  // first free header from 330
  EXPECT_EQ(ItemNumber(scratch_.sample_headers(), 331), 331);
  EXPECT_EQ(EntrySample(scratch_, 140, 0), 5);  // the scratch bank's own keymap stays
  const int record = scratch_.FindSampleRecord(331);
  ASSERT_GE(record, 0);
  SampleRecordView view{scratch_.sample_records().BlockAt(record),
                        scratch_.sample_records().SizeAt(record)};
  EXPECT_EQ(view.file_name(), "/snd/mine.wav");
  EXPECT_EQ(scratch_.FindSampleRecord(400), -1);
}

TEST_F(BankCopyTest, AnEqualKeymapIsReusedOnlyWhenItPlaysTheSameHeaders) {
  Put(synth_, synth_.keymaps(), Keymap(140, {400}), 140);
  PutHeader(synth_, 400, "a", 1);
  Put(scratch_, scratch_.keymaps(), Keymap(140, {400}), 140);  // equal keymap ...
  PutHeader(scratch_, 400, "a", 2);                            // ... other sample data

  ASSERT_EQ(Transfer(Program(1, {140}), 1), kResultOk);
  const uint16_t k = LayerKeymap(scratch_, 1, 0);
  EXPECT_NE(k, 140);
  EXPECT_EQ(EntrySample(scratch_, k, 0), 330);
  EXPECT_EQ(scratch_.sample_headers().ViewOf(330).byte_at(22), 1);
}

TEST_F(BankCopyTest, EdgesOfTheWalk) {
  // Entry 900 is beyond the limit and stays; the entry after it is still processed.
  Put(synth_, synth_.keymaps(), Keymap(150, {900, 401}), 150);
  PutHeader(synth_, 401, "b");
  // An alias whose target is missing from the source keeps the target's number.
  Put(synth_, synth_.keymaps(), Keymap(151, {452}), 151);
  PutHeader(synth_, 452, "alias");
  ASSERT_TRUE(synth_.AddAlias(452, 460));
  // Two layers on one keymap whose entry had to move: two copies.
  Put(synth_, synth_.keymaps(), Keymap(152, {403}), 152);
  PutHeader(synth_, 403, "c", 1);
  PutHeader(scratch_, 403, "c", 2);

  ASSERT_EQ(Transfer(Program(1, {150, 151, 152, 152}), 1), kResultOk);
  EXPECT_EQ(EntrySample(scratch_, 150, 0), 900);
  EXPECT_EQ(EntrySample(scratch_, 150, 1), 401);
  EXPECT_TRUE(scratch_.sample_headers().IsOccupied(452));
  EXPECT_EQ(scratch_.ResolveSampleNumber(452), 460);
  const uint16_t third = LayerKeymap(scratch_, 1, 2);
  const uint16_t fourth = LayerKeymap(scratch_, 1, 3);
  EXPECT_EQ(third, 152);
  EXPECT_NE(fourth, 152);
  EXPECT_EQ(EntrySample(scratch_, third, 0), EntrySample(scratch_, fourth, 0));
}

TEST_F(BankCopyTest, LayersAndEntriesOutsideTheirRecordsAreSkipped) {
  Put(synth_, synth_.keymaps(), Keymap(140, {400}), 140);
  PutHeader(synth_, 400, "a");
  Bytes keymap = Keymap(141, {401});
  keymap.resize(keymap.size() - 1);  // the last entry cut short
  keymap[4] = static_cast<uint8_t>(keymap.size() - 22);
  Put(synth_, synth_.keymaps(), keymap, 141);
  PutHeader(synth_, 401, "b");
  Bytes program = Program(1, {140, 141});
  program[26 + 2] = 0xF0;  // layer 1's offset points outside the record

  ASSERT_EQ(Transfer(program, 1), kResultOk);
  EXPECT_TRUE(scratch_.keymaps().IsOccupied(140));
  EXPECT_FALSE(scratch_.keymaps().IsOccupied(141));
  EXPECT_FALSE(scratch_.sample_headers().IsOccupied(401));

  program[26 + 2] = 8 + 16;  // layer 1 back inside: its keymap comes, the cut entry does not
  ASSERT_EQ(Transfer(program, 2), kResultOk);
  EXPECT_TRUE(scratch_.keymaps().IsOccupied(141));
  EXPECT_FALSE(scratch_.sample_headers().IsOccupied(401));
}

TEST_F(BankCopyTest, RecordsAreCheckedAndExactlyTheRecordIsStored) {
  const Bytes program = Program(1, {});
  EXPECT_EQ(TransferProgramIntoBank(synth_, scratch_, nullptr, 40, 1), kResultNullBuffer);
  EXPECT_EQ(TransferProgramIntoBank(synth_, scratch_, program.data(), 21, 1), kResultProgramSend);
  EXPECT_EQ(TransferProgramIntoBank(synth_, scratch_, program.data(), program.size() - 1, 1),
            kResultProgramSend);
  EXPECT_EQ(Transfer(program, 512), kResultProgramSend);
  EXPECT_EQ(Transfer(program, -1), kResultProgramSend);
  EXPECT_EQ(scratch_.NumPrograms(), 0);
  EXPECT_EQ(scratch_.m_nChanges, 0);

  Bytes padded = program;
  padded.resize(program.size() + 10, 0xEE);
  ASSERT_EQ(TransferProgramIntoBank(synth_, scratch_, padded.data(), padded.size(), 4), kResultOk);
  EXPECT_EQ(scratch_.programs().SizeOf(4), program.size());
}

TEST_F(BankCopyTest, NoFreeNumberLeavesTheDestinationAsItWas) {
  Put(synth_, synth_.keymaps(), Keymap(140, {400, 401}), 140);
  PutHeader(synth_, 400, "a", 1);
  PutHeader(synth_, 401, "b", 1);
  PutHeader(scratch_, 401, "b", 2);
  for (int h = 330; h < 512; ++h) {
    if (h != 400) PutHeader(scratch_, static_cast<uint16_t>(h), "full", 3);
  }
  scratch_.m_nChanges = 4;
  const uint16_t headers = scratch_.NumSampleHeaders();

  EXPECT_EQ(Transfer(Program(1, {140}), 1), kResultNoFreeNumber);
  EXPECT_EQ(scratch_.NumSampleHeaders(), headers);
  EXPECT_FALSE(scratch_.sample_headers().IsOccupied(400));  // copied before the failure, gone
  EXPECT_EQ(scratch_.NumKeymaps(), 0);
  EXPECT_EQ(scratch_.NumPrograms(), 0);
  EXPECT_EQ(scratch_.m_nChanges, 4);
}

// Header 400 of the source and slot 450 here carry the same bytes; whether 450 counts as
// the same header depends on the alias shape of both.
TEST_F(BankCopyTest, TheSameHeaderHasTheSameAliasShape) {
  // Numbers 100 and 101 are held by neither bank, so an alias of one of them has no target header
  // to compare.
  enum Shape { kPlain, kAliasOfT, kAliasOfU, kAliasOfRom100, kAliasOfRom101 };
  struct Case {
    const char* what;
    Shape source;
    Shape here;
    bool same;
  } cases[] = {
      {"plain, plain", kPlain, kPlain, true},
      {"plain, alias", kPlain, kAliasOfT, false},
      {"alias, plain", kAliasOfT, kPlain, false},
      {"aliases of the same header", kAliasOfT, kAliasOfT, true},
      {"aliases of different headers", kAliasOfT, kAliasOfU, false},
      {"aliases of one number neither holds", kAliasOfRom100, kAliasOfRom100, true},
      {"aliases of two numbers neither holds", kAliasOfRom100, kAliasOfRom101, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBank source{&values_};
    CBank here{&values_};
    PutHeader(source, 400, "x", 7);
    PutHeader(source, 410, "t", 1);  // the source's target
    PutHeader(here, 450, "x", 7);
    PutHeader(here, 460, "t", 1);  // the same header as the source's target
    PutHeader(here, 470, "u", 2);  // another one
    // A plain header needs no alias, so that shape adds nothing.
    const auto make = [](CBank& bank, int number, Shape shape, uint16_t t, uint16_t u) {
      if (shape == kAliasOfT) {
        ASSERT_TRUE(bank.AddAlias(static_cast<uint16_t>(number), t));
      }
      if (shape == kAliasOfU) {
        ASSERT_TRUE(bank.AddAlias(static_cast<uint16_t>(number), u));
      }
      if (shape == kAliasOfRom100) {
        ASSERT_TRUE(bank.AddAlias(static_cast<uint16_t>(number), 100));
      }
      if (shape == kAliasOfRom101) {
        ASSERT_TRUE(bank.AddAlias(static_cast<uint16_t>(number), 101));
      }
    };
    // The source's target is 410. Here 460 carries the same name and fill, while 470 differs.
    make(source, 400, c.source, 410, 410);
    make(here, 450, c.here, 460, 470);
    int slot = -1;
    // Targets are compared by what they hold: 410 and 460 count as the same although their numbers
    // differ. Where neither bank has the target, the numbers decide, so 100 matches 100 but not
    // 101.
    EXPECT_EQ(here.IsSameSampleHeaderAt(source, 400, 450), c.same);
    // The search has to agree with the check of the single slot; 450 is the only header here that
    // can match.
    EXPECT_EQ(here.FindSameSampleHeader(source, 400, &slot), c.same);
    if (c.same) {
      EXPECT_EQ(slot, 450);
    }
  }
}

// An alias whose header carries the same bytes as its target is still an alias of it:
// the copy keeps the target plain and the alias separate.
TEST_F(BankCopyTest, AnAliasLikeItsTargetStaysAnAliasOfIt) {
  PutHeader(synth_, 400, "x", 7);
  PutHeader(synth_, 401, "x", 7);
  ASSERT_TRUE(synth_.AddAlias(401, 400));
  Put(synth_, synth_.keymaps(), Keymap(140, {400, 401}), 140);

  ASSERT_EQ(Transfer(Program(1, {140}), 1), kResultOk);
  EXPECT_FALSE(scratch_.FindAlias(400, nullptr));
  const uint16_t alias = EntrySample(scratch_, 140, 1);
  EXPECT_NE(alias, 400);
  uint16_t target = 0;
  ASSERT_TRUE(scratch_.FindAlias(alias, &target));
  EXPECT_EQ(target, EntrySample(scratch_, 140, 0));

  // Again: both are found, and the alias record is not written a second time.
  ASSERT_EQ(Transfer(Program(1, {140}), 2), kResultOk);
  EXPECT_EQ(scratch_.NumSampleHeaders(), 2);
  EXPECT_EQ(scratch_.NumAliases(), 1);
}

TEST(BankChangeCounter, SaturatesAtTheTopOfItsRange) {
  LibraryValues values;
  CBank bank(&values);
  // One below 32767, the top of a signed 16-bit value: the first change reaches it and the second
  // must leave it there instead of wrapping to a negative count.
  bank.m_nChanges = 32766;
  CountChange(bank, 1);
  CountChange(bank, 1);
  EXPECT_EQ(bank.m_nChanges, 32767);
}

}  // namespace
}  // namespace sorcom
