// A scratch bank's program into the synth: what is reused, what moves to a new number,
// what is downloaded, and what the synth, its synth bank and the scratch bank hold after
// each failure.
#include "sample/program_transfer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/sample_record.h"
#include "sample/sample_fixture.h"
#include "sample/send_wave.h"
#include "support/bank_records.h"

namespace sorcom {
namespace {

using testing::HeaderRecord;
using testing::KeymapRecord;
using testing::ProgramRecord;
using testing::SampleFixture;
using wavtest::Bytes;

class ProgramTransferTest : public SampleFixture {
 protected:
  CBank& scratch() { return *app->ScratchBank(0); }
  CBank& bank() { return synth(0).m_bank; }
  sorcom_emu::Synth& synth_emu() { return emu(emu_id); }

  int16_t Transfer(const Bytes& program, int16_t number) {
    TaskGuard guard(app->lock());
    return TransferProgramToSynth(synth(0), scratch(), number, program.data(), program.size());
  }
  // The same item in the synth, in the synth bank and (when `scratch_too`) the scratch bank.
  void Everywhere(const Bytes& record, bool scratch_too = true) {
    synth_emu().PutRamItem(record);
    Put(bank(), record);
    if (scratch_too) Put(scratch(), record);
  }
  static void Put(CBank& b, const Bytes& record) {
    const ItemRecordView v{record.data(), record.size()};
    SlotTable& table = *v.kind() == kItemKindKeymap ? b.keymaps()
                       : *v.kind() == kItemKindProgram ? b.programs()
                                                       : b.sample_headers();
    ASSERT_TRUE(table.Store(*v.number(), record));
  }
  // Messages of one command byte that reached the synth.
  int Sent(uint8_t command) {
    int n = 0;
    for (const auto& m : synth_emu().Log()) {
      if (!m.is_short && m.bytes.size() > 4 && m.bytes[4] == command) ++n;
    }
    return n;
  }
  Bytes SynthItem(uint8_t kind, uint16_t number) {
    return synth_emu().FindItem(kind, number).value_or(Bytes{});
  }
  uint16_t SynthEntry(uint16_t keymap, size_t k) {
    const Bytes r = SynthItem(1, keymap);
    return ItemRecordView{r.data(), r.size()}.entry_sample(k).value_or(0xFFFF);
  }
  uint16_t SynthLayer(uint16_t program, size_t layer) {
    const Bytes r = SynthItem(3, program);
    return ItemRecordView{r.data(), r.size()}.layer_keymap(layer).value_or(0xFFFF);
  }
};

TEST_F(ProgramTransferTest, EverythingAlreadyThereSendsOnlyTheProgram) {
  Everywhere(KeymapRecord(140, {400}));
  Everywhere(HeaderRecord(400, "a", 1));
  const Bytes program = ProgramRecord(77, {140});

  synth_emu().set_free_memory(static_cast<uint32_t>(program.size()), 100000);
  EXPECT_EQ(Transfer(program, 5), 139);  // the need is the record alone, and not below it
  EXPECT_EQ(Sent(3), 0);

  synth_emu().set_free_memory(static_cast<uint32_t>(program.size()) + 1, 100000);
  synth_emu().ClearLog();
  ASSERT_EQ(Transfer(program, 5), 0);
  EXPECT_EQ(Sent(3), 1);
  EXPECT_EQ(SynthLayer(5, 0), 140);
  EXPECT_EQ(bank().programs().ViewOf(5).number(), 5);
  EXPECT_EQ(Ini("Sorcom", "Sorvello 1 Dirty"), "1");
}

TEST_F(ProgramTransferTest, TakenNumbersMoveAndIdenticalHeadersAreReused) {
  // 400 is taken in the synth by a different header; the scratch bank's 401 is held
  // identically by the synth under 350.
  Everywhere(HeaderRecord(400, "theirs", 9), false);
  Everywhere(HeaderRecord(350, "same", 5), false);
  Put(scratch(), HeaderRecord(400, "mine", 1));
  Put(scratch(), HeaderRecord(401, "same", 5));
  Put(scratch(), KeymapRecord(140, {400, 401, 800, 402}));  // 800: beyond the limit; 402: none
  Everywhere(KeymapRecord(141, {1}), false);                 // a different keymap 141 ...
  Put(scratch(), KeymapRecord(141, {401}));                  // ... so the copy moves
  const Bytes program = ProgramRecord(9, {140, 141, 600});    // 600: no such keymap

  ASSERT_EQ(Transfer(program, 9), 0);
  EXPECT_EQ(SynthEntry(140, 0), 330);  // the first free number from the synth
  EXPECT_EQ(SynthEntry(140, 1), 350);
  EXPECT_EQ(SynthEntry(140, 2), 800);
  EXPECT_EQ(SynthEntry(140, 3), 402);
  EXPECT_EQ(SynthItem(2, 330)[22], 1);  // the scratch header, renumbered
  EXPECT_EQ(SynthItem(2, 400)[22], 9);  // the synth's own header stays
  EXPECT_EQ(bank().sample_headers().ViewOf(330).number(), 330);
  EXPECT_EQ(SynthLayer(9, 0), 140);
  EXPECT_EQ(SynthLayer(9, 1), 130);    // keymap 141 moved to the synth's first free number
  EXPECT_EQ(SynthEntry(130, 0), 350);
  EXPECT_EQ(SynthLayer(9, 2), 600);
  // The scratch bank is never changed.
  EXPECT_EQ(scratch().keymaps().ViewOf(140).entry_sample(0), 400);
  EXPECT_EQ(scratch().sample_headers().ViewOf(400).number(), 400);
}

TEST_F(ProgramTransferTest, AliasesGoWithTheirTargetsOnce) {
  Put(scratch(), HeaderRecord(400, "target", 1));
  Put(scratch(), HeaderRecord(401, "alias", 2));
  ASSERT_TRUE(scratch().AddAlias(401, 400));
  Put(scratch(), KeymapRecord(140, {401}));
  const Bytes program = ProgramRecord(1, {140});

  ASSERT_EQ(Transfer(program, 1), 0);
  EXPECT_FALSE(SynthItem(2, 400).empty());
  EXPECT_FALSE(SynthItem(2, 401).empty());
  EXPECT_EQ(SynthEntry(140, 0), 401);
  EXPECT_EQ(synth_emu().AliasTarget(401), 400);
  EXPECT_EQ(bank().ResolveSampleNumber(401), 400);
  EXPECT_EQ(Sent(6), 1);

  synth_emu().ClearLog();
  ASSERT_EQ(Transfer(program, 2), 0);  // the pair is there: no second alias
  EXPECT_EQ(Sent(6), 0);
  EXPECT_EQ(bank().NumAliases(), 1);
}

TEST_F(ProgramTransferTest, SampleDataIsDownloadedFromTheFileFound) {
  const Bytes data = wavtest::PatternBytes(600);
  const std::string wav = dir.File("Voice.wav");
  wavtest::WriteBytes(wav, wavtest::PcmWavBytes(wavtest::WaveFormat(1, 1, 22050, 16), data));
  Put(scratch(), HeaderRecord(400, "old", 1));
  ReplaceSampleRecord(scratch(), wav, 400, 0);
  Put(scratch(), KeymapRecord(140, {400}));

  ASSERT_EQ(Transfer(ProgramRecord(1, {140}), 1), 0);
  EXPECT_EQ(synth_emu().SampleData(400), data);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&SynthItem(2, 400)[6])), "voice.wav");
  const int index = bank().FindSampleRecord(400);
  ASSERT_GE(index, 0);
  SampleRecordView record{bank().sample_records().BlockAt(index), bank().sample_records().SizeAt(index)};
  EXPECT_EQ(record.file_name(), wav);

  // A failed download still sends the rest and the program, and says so.
  Put(scratch(), HeaderRecord(401, "other", 1));
  ReplaceSampleRecord(scratch(), wav, 401, 0);
  Put(scratch(), KeymapRecord(141, {401}));
  synth_emu().set_free_memory(100000, 10);  // too little sample memory for the data
  EXPECT_EQ(Transfer(ProgramRecord(2, {141}), 2), 140);
  EXPECT_FALSE(SynthItem(3, 2).empty());
  EXPECT_FALSE(SynthItem(1, 141).empty());
}

TEST_F(ProgramTransferTest, OldBanksNameTheirFilesInTheHeaders) {
  const Bytes data = wavtest::PatternBytes(300);
  wavtest::WriteBytes(dir.File("piano.wav"),
                      wavtest::PcmWavBytes(wavtest::WaveFormat(1, 1, 22050, 16), data));
  scratch().m_nFormatVersion = 256;
  scratch().m_strFilePath = dir.File("old.sbf");
  Put(scratch(), HeaderRecord(400, "piano.wav", 1));
  Put(scratch(), KeymapRecord(140, {400}));

  ASSERT_EQ(Transfer(ProgramRecord(1, {140}), 1), 0);
  EXPECT_EQ(synth_emu().SampleData(400), data);
}

TEST_F(ProgramTransferTest, RefusalsAndShortagesKeepTheSynthBankTrue) {
  Everywhere(ProgramRecord(5, {}), false);  // an old program 5
  Put(scratch(), HeaderRecord(400, "a", 1));
  Put(scratch(), KeymapRecord(140, {400}));
  const Bytes program = ProgramRecord(1, {140});

  synth_emu().RefusePuts(-1, 1);  // every keymap
  EXPECT_EQ(Transfer(program, 5), 138);
  EXPECT_FALSE(bank().keymaps().IsOccupied(140));
  EXPECT_TRUE(bank().sample_headers().IsOccupied(400));  // accepted, so stored
  EXPECT_EQ(Sent(3), 2);  // the header and the keymap; no program
  synth_emu().RefusePuts(0, 0);

  synth_emu().RefusePuts(1, 3);  // the program itself
  EXPECT_EQ(Transfer(program, 5), 138);
  EXPECT_EQ(bank().programs().ViewOf(5).layer_count(), 0);  // the old program stays

  // No free number when a header must move: 5, and no program.
  Everywhere(HeaderRecord(401, "b", 2), false);
  Put(scratch(), HeaderRecord(401, "c", 3));
  Put(scratch(), KeymapRecord(142, {401}));
  for (uint16_t h = 330; h < 512; ++h) {
    if (h != 400 && h != 401) synth_emu().PutRamItem(HeaderRecord(h, "full"));
  }
  synth_emu().ClearLog();
  EXPECT_EQ(Transfer(ProgramRecord(3, {142}), 3), 5);
  EXPECT_TRUE(SynthItem(3, 3).empty());
}

TEST_F(ProgramTransferTest, ARefusedThirdItemLeavesBothSidesAgreeing) {
  // Five items in this order: header 400, keymap 140, header 401, keymap 141, program.
  Put(scratch(), HeaderRecord(400, "a", 1));
  Put(scratch(), HeaderRecord(401, "b", 2));
  Put(scratch(), KeymapRecord(140, {400}));
  Put(scratch(), KeymapRecord(141, {401}));
  synth_emu().PutRamItem(HeaderRecord(400, "a", 1));  // the first goes without a message
  synth_emu().RefusePuts(1, 2);                       // so the next header put is the third

  EXPECT_EQ(Transfer(ProgramRecord(1, {140, 141}), 1), 138);
  for (int kind : {1, 2, 3}) {
    for (int n : {1, 140, 141, 400, 401}) {
      SCOPED_TRACE(std::to_string(kind) + "/" + std::to_string(n));
      const SlotTable& table = kind == 1 ? bank().keymaps() : kind == 2 ? bank().sample_headers()
                                                                        : bank().programs();
      const Bytes in_bank = table.IsOccupied(n) ? Bytes(table.BlockOf(n), table.BlockOf(n) + table.SizeOf(n))
                                                : Bytes{};
      EXPECT_EQ(in_bank, SynthItem(static_cast<uint8_t>(kind), static_cast<uint16_t>(n)));
    }
  }
  EXPECT_TRUE(bank().keymaps().IsOccupied(141));  // sent after the refusal
  EXPECT_FALSE(bank().sample_headers().IsOccupied(401));
  EXPECT_FALSE(bank().programs().IsOccupied(1));
}

TEST_F(ProgramTransferTest, RecordsAreCheckedAndAHaltStopsBeforeTheProgram) {
  const Bytes program = ProgramRecord(1, {});
  {
    TaskGuard guard(app->lock());
    EXPECT_EQ(TransferProgramToSynth(synth(0), scratch(), 1, nullptr, 40), 135);
    EXPECT_EQ(TransferProgramToSynth(synth(0), scratch(), 1, program.data(), program.size() - 1), 138);
    EXPECT_EQ(TransferProgramToSynth(synth(0), scratch(), 512, program.data(), program.size()), 13);
    EXPECT_EQ(TransferProgramToSynth(synth(0), scratch(), -1, program.data(), program.size()), 13);
  }
  EXPECT_TRUE(synth_emu().Log().empty());

  const std::string wav = dir.File("v.wav");
  wavtest::WriteBytes(wav, wavtest::PcmWavBytes(wavtest::WaveFormat(1, 1, 22050, 16),
                                                wavtest::PatternBytes(100)));
  Put(scratch(), HeaderRecord(400, "v", 1));
  ReplaceSampleRecord(scratch(), wav, 400, 0);
  Put(scratch(), KeymapRecord(140, {400}));
  {
    TaskGuard guard(app->lock());
    app->m_bHalt = 1;
  }
  EXPECT_EQ(Transfer(ProgramRecord(1, {140}), 1), 0);
  EXPECT_FALSE(synth_emu().SampleData(400).has_value());
  EXPECT_TRUE(SynthItem(3, 1).empty());
}

}  // namespace
}  // namespace sorcom
