// A scratch bank's program into the synth: what is reused, what moves to a new number,
// what is downloaded, and what the synth, its synth bank and the scratch bank hold after
// each failure.
#include "sample/program_transfer.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bank/alias_record.h"
#include "bank/bank.h"
#include "bank/sample_record.h"
#include "sample/sample_fixture.h"
#include "sample/send_wave.h"
#include "support/bank_records.h"
#include "synth/synth_bank_items.h"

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
    SlotTable& table = *v.kind() == kItemKindKeymap    ? b.keymaps()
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
  // An alias in the synth and its synth bank, as the insert export makes it.
  void SynthAlias(uint16_t alias, uint16_t target) {
    TaskGuard guard(app->lock());
    const AliasRecord record = MakeAliasRecord(alias, target);
    ASSERT_EQ(InsertAliasInSynthBank(synth(0), record.data()), 0);
  }
  // A 16-bit one-channel file in the test directory.
  std::string WavFile(const std::string& name, const Bytes& data) {
    const std::string path = dir.File(name);
    wavtest::WriteBytes(path, wavtest::PcmWavBytes(wavtest::WaveFormat(1, 1, 22050, 16), data));
    return path;
  }
  // A header of a 16-bit file that a download leaves as it is (named after the file,
  // positions 0, the 16-bit format byte), told apart by `look` in its amplitude byte.
  static Bytes FileHeader(uint16_t number, const std::string& file_name, uint8_t look) {
    Bytes r = HeaderRecord(number, file_name, 0);
    r[34] = look;
    r[35] = 6;
    return r;
  }
  static Bytes From(const Bytes& record, size_t offset) {
    return record.size() > offset ? Bytes(record.begin() + static_cast<long>(offset), record.end())
                                  : Bytes{};
  }

  // What one note (a keymap entry of a layer) plays: the header it names, whether that is
  // an alias, and the header and sample data it sounds after one alias step.
  struct Note {
    Bytes header;  // from the name on
    bool alias = false;
    Bytes sounded;  // the resolved header, from the name on
    std::optional<Bytes> data;
  };
  std::vector<Note> ScratchNotes(const Bytes& program, const std::map<std::string, Bytes>& files) {
    std::vector<Note> notes;
    const ItemRecordView p{program.data(), program.size()};
    for (size_t layer = 0; layer < p.layer_count().value_or(0); ++layer) {
      const Bytes keymap = scratch().keymaps().CopyOf(p.layer_keymap(layer).value_or(0));
      const ItemRecordView k{keymap.data(), keymap.size()};
      for (size_t e = 0; k.entry_inside(e); ++e) {
        const int h = *k.entry_sample(e);
        Note note;
        note.header = From(scratch().sample_headers().CopyOf(h), 6);
        note.alias = scratch().FindAlias(h, nullptr);
        note.sounded = From(scratch().sample_headers().CopyOf(scratch().ResolveSampleNumber(h)), 6);
        const int index = scratch().FindSampleRecord(h);
        if (index >= 0) {
          SampleRecordView record{scratch().sample_records().BlockAt(index),
                                  scratch().sample_records().SizeAt(index)};
          note.data = files.at(std::string(record.file_name().value_or("")));
        }
        notes.push_back(note);
      }
    }
    return notes;
  }
  std::vector<Note> SynthNotes(uint16_t number, bool with_data) {
    std::vector<Note> notes;
    const Bytes program = SynthItem(3, number);
    const ItemRecordView p{program.data(), program.size()};
    for (size_t layer = 0; layer < p.layer_count().value_or(0); ++layer) {
      const Bytes keymap = SynthItem(1, p.layer_keymap(layer).value_or(0));
      const ItemRecordView k{keymap.data(), keymap.size()};
      for (size_t e = 0; k.entry_inside(e); ++e) {
        const uint16_t h = *k.entry_sample(e);
        const std::optional<uint16_t> target = synth_emu().AliasTarget(h);
        Note note;
        note.header = From(SynthItem(2, h), 6);
        note.alias = target.has_value();
        note.sounded = From(SynthItem(2, target.value_or(h)), 6);
        if (with_data) note.data = synth_emu().SampleData(target.value_or(h));
        notes.push_back(note);
      }
    }
    return notes;
  }
  void ExpectSameNotes(const std::vector<Note>& want, const std::vector<Note>& got) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE("note " + std::to_string(i));
      EXPECT_EQ(want[i].header, got[i].header);
      EXPECT_EQ(want[i].alias, got[i].alias);
      EXPECT_EQ(want[i].sounded, got[i].sounded);
      EXPECT_EQ(want[i].data, got[i].data);
    }
  }
  // Sets the halt request when the synth is handed the `n`th download header.
  void HaltAtDownload(int n) {
    synth(0).m_exchangeObserver = [this, n, count = 0](const CSynth::Exchange& x) mutable {
      if (x.length == 12 && ++count == n) app->m_bHalt = 1;
    };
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
  Everywhere(KeymapRecord(141, {1}), false);                // a different keymap 141 ...
  Put(scratch(), KeymapRecord(141, {401}));                 // ... so the copy moves
  const Bytes program = ProgramRecord(9, {140, 141, 600});  // 600: no such keymap

  ASSERT_EQ(Transfer(program, 9), 0);
  EXPECT_EQ(SynthEntry(140, 0), 330);  // the first free number from the synth
  EXPECT_EQ(SynthEntry(140, 1), 350);
  EXPECT_EQ(SynthEntry(140, 2), 800);
  EXPECT_EQ(SynthEntry(140, 3), 402);
  EXPECT_EQ(SynthItem(2, 330)[22], 1);  // the scratch header, renumbered
  EXPECT_EQ(SynthItem(2, 400)[22], 9);  // the synth's own header stays
  EXPECT_EQ(bank().sample_headers().ViewOf(330).number(), 330);
  EXPECT_EQ(SynthLayer(9, 0), 140);
  EXPECT_EQ(SynthLayer(9, 1), 130);  // keymap 141 moved to the synth's first free number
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
  ReplaceSampleRecord(scratch(), wav, 400, 0, platform.Files());
  Put(scratch(), KeymapRecord(140, {400}));

  ASSERT_EQ(Transfer(ProgramRecord(1, {140}), 1), 0);
  EXPECT_EQ(synth_emu().SampleData(400), data);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&SynthItem(2, 400)[6])), "voice.wav");
  const int index = bank().FindSampleRecord(400);
  ASSERT_GE(index, 0);
  SampleRecordView record{bank().sample_records().BlockAt(index),
                          bank().sample_records().SizeAt(index)};
  EXPECT_EQ(record.file_name(), wav);

  // A failed download still sends the rest and the program, and says so.
  Put(scratch(), HeaderRecord(401, "other", 1));
  ReplaceSampleRecord(scratch(), wav, 401, 0, platform.Files());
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
  EXPECT_EQ(Sent(3), 2);                                 // the header and the keymap; no program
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
      const SlotTable& table = kind == 1   ? bank().keymaps()
                               : kind == 2 ? bank().sample_headers()
                                           : bank().programs();
      const Bytes in_bank = table.IsOccupied(n)
                                ? Bytes(table.BlockOf(n), table.BlockOf(n) + table.SizeOf(n))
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
    EXPECT_EQ(TransferProgramToSynth(synth(0), scratch(), 1, program.data(), program.size() - 1),
              138);
    EXPECT_EQ(TransferProgramToSynth(synth(0), scratch(), 512, program.data(), program.size()), 13);
    EXPECT_EQ(TransferProgramToSynth(synth(0), scratch(), -1, program.data(), program.size()), 13);
  }
  EXPECT_TRUE(synth_emu().Log().empty());

  const std::string wav = dir.File("v.wav");
  wavtest::WriteBytes(
      wav, wavtest::PcmWavBytes(wavtest::WaveFormat(1, 1, 22050, 16), wavtest::PatternBytes(100)));
  Put(scratch(), HeaderRecord(400, "v", 1));
  ReplaceSampleRecord(scratch(), wav, 400, 0, platform.Files());
  Put(scratch(), KeymapRecord(140, {400}));
  {
    TaskGuard guard(app->lock());
    app->m_bHalt = 1;
  }
  EXPECT_EQ(Transfer(ProgramRecord(1, {140}), 1), 0);
  EXPECT_FALSE(synth_emu().SampleData(400).has_value());
  EXPECT_TRUE(SynthItem(3, 1).empty());
}

TEST_F(ProgramTransferTest, AHaltDuringAnyDownloadKeepsTheProgramBack) {
  const std::string a = WavFile("a.wav", wavtest::PatternBytes(200, 1));
  const std::string b = WavFile("b.wav", wavtest::PatternBytes(200, 2));
  Put(scratch(), FileHeader(400, "a.wav", 1));
  ReplaceSampleRecord(scratch(), a, 400, 0, platform.Files());
  Put(scratch(), FileHeader(401, "b.wav", 1));
  ReplaceSampleRecord(scratch(), b, 401, 0, platform.Files());
  Put(scratch(), KeymapRecord(140, {400}));
  Put(scratch(), KeymapRecord(141, {401}));
  struct Case {
    const char* what;
    std::vector<uint16_t> keymaps;
    int halt_at;
  } cases[] = {
      {"the first of two", {140, 141}, 1},
      {"the last of two", {140, 141}, 2},
      {"the only one", {140}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    synth_emu().ClearMemory();
    {
      TaskGuard guard(app->lock());
      bank().Clear();
      app->m_bHalt = 0;
    }
    synth_emu().ClearLog();
    HaltAtDownload(c.halt_at);
    EXPECT_EQ(Transfer(ProgramRecord(1, c.keymaps), 1), 0);
    synth(0).m_exchangeObserver = nullptr;
    EXPECT_TRUE(SynthItem(3, 1).empty());
    EXPECT_FALSE(bank().programs().IsOccupied(1));
    EXPECT_EQ(Sent(5), c.halt_at);  // no download starts after the halt
    // The header whose data went out is in both, so the synth bank stays true.
    const uint16_t last = c.halt_at == 1 ? 400 : 401;
    EXPECT_FALSE(SynthItem(2, last).empty());
    EXPECT_TRUE(bank().sample_headers().IsOccupied(last));
  }
}

TEST_F(ProgramTransferTest, HeadersAreReusedOnlyWithTheSameAliasShape) {
  // The scratch bank's 401 plays 405's data as an alias, or its own as a plain header;
  // the synth holds a header with 401's bytes under 450, plain or an alias of 460 or 470.
  // 460 carries 405's bytes, 470 others.
  enum Synth450 { kNone, kPlain, kAliasOf460, kAliasOf470 };
  struct Case {
    const char* what;
    bool scratch_alias;
    Synth450 synth;
    bool reused;
  } cases[] = {
      {"plain, plain", false, kPlain, true},
      {"plain, alias", false, kAliasOf460, false},
      {"alias, plain: the plain header stays plain", true, kPlain, false},
      {"alias, alias of the same header", true, kAliasOf460, true},
      {"alias, alias of another header: it keeps its target", true, kAliasOf470, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    synth_emu().ClearMemory();
    {
      TaskGuard guard(app->lock());
      bank().Clear();
      scratch().Clear();
    }
    Put(scratch(), HeaderRecord(405, "t", 1));
    Put(scratch(), HeaderRecord(401, "x", 2));
    if (c.scratch_alias) {
      ASSERT_TRUE(scratch().AddAlias(401, 405));
    }
    Put(scratch(), KeymapRecord(140, {405, 401}));
    Everywhere(HeaderRecord(460, "t", 1), false);
    Everywhere(HeaderRecord(470, "u", 3), false);
    if (c.synth != kNone) Everywhere(HeaderRecord(450, "x", 2), false);
    if (c.synth == kAliasOf460) SynthAlias(450, 460);
    if (c.synth == kAliasOf470) SynthAlias(450, 470);
    const std::optional<uint16_t> before = synth_emu().AliasTarget(450);
    synth_emu().ClearLog();

    const Bytes program = ProgramRecord(1, {140});
    ASSERT_EQ(Transfer(program, 1), 0);
    ExpectSameNotes(ScratchNotes(program, {}), SynthNotes(1, false));
    EXPECT_EQ(SynthEntry(SynthLayer(1, 0), 1) == 450, c.reused);
    EXPECT_EQ(synth_emu().AliasTarget(450), before);
    uint16_t in_bank = 0;
    EXPECT_EQ(bank().FindAlias(450, &in_bank), before.has_value());
    if (before) {
      EXPECT_EQ(in_bank, *before);
    }
    if (c.reused) {
      EXPECT_EQ(Sent(6), 0);
    }
  }
}

TEST_F(ProgramTransferTest, AnAliasLikeItsTargetIsNotMadeAnAliasOfItself) {
  Put(scratch(), HeaderRecord(400, "x", 2));
  Put(scratch(), HeaderRecord(401, "x", 2));
  ASSERT_TRUE(scratch().AddAlias(401, 400));
  Put(scratch(), KeymapRecord(140, {400, 401}));
  const Bytes program = ProgramRecord(1, {140});

  ASSERT_EQ(Transfer(program, 1), 0);
  ExpectSameNotes(ScratchNotes(program, {}), SynthNotes(1, false));
  EXPECT_FALSE(synth_emu().AliasTarget(400).has_value());
  EXPECT_FALSE(bank().FindAlias(400, nullptr));
  EXPECT_EQ(synth_emu().AliasTarget(SynthEntry(140, 1)), SynthEntry(140, 0));
}

// Random scratch banks, changed between transfers, land one program after another in one
// synth: every note of every program landed so far still plays the header and the data it
// played in the scratch bank when it was sent.
TEST_F(ProgramTransferTest, EveryNoteOfEveryLandedProgramPlaysWhatItPlayedInTheScratchBank) {
  std::map<std::string, Bytes> files;
  std::vector<std::string> names;
  for (int f = 0; f < 3; ++f) {
    const std::string name = "w" + std::to_string(f) + ".wav";
    const Bytes data =
        wavtest::PatternBytes(64 + 32 * static_cast<size_t>(f), 10 + static_cast<uint32_t>(f));
    files[WavFile(name, data)] = data;
    names.push_back(name);
  }
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    synth_emu().ClearMemory();
    {
      TaskGuard guard(app->lock());
      bank().Clear();
      scratch().Clear();
    }
    std::map<uint16_t, std::vector<Note>> landed;
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      // Headers 400-405: a few plain ones with data, the others aliases of plain ones; the
      // looks repeat, so aliases and plain headers often carry the same bytes.
      std::vector<uint16_t> plain;
      std::vector<uint16_t> aliases;
      for (uint16_t h = 400; h < 406; ++h)
        (pick(3) == 0 && !plain.empty() ? aliases : plain).push_back(h);
      for (uint16_t h = 400; h < 406; ++h) {
        scratch().DeleteSampleHeader(h, true);
        for (size_t i = scratch().NumSampleRecords(); i-- > 0;) {
          SampleRecordView r{scratch().sample_records().BlockAt(i),
                             scratch().sample_records().SizeAt(i)};
          if (r.number() == h) scratch().RemoveSampleRecordAt(i);
        }
      }
      for (uint16_t h : plain) {
        const int f = pick(3);
        Put(scratch(), FileHeader(h, names[f], static_cast<uint8_t>(pick(2))));
        ReplaceSampleRecord(scratch(), dir.File(names[f]), h, 0, platform.Files());
      }
      for (uint16_t h : aliases) {
        const uint16_t target = plain[static_cast<size_t>(pick(static_cast<int>(plain.size())))];
        const bool like_target = pick(2) == 0;
        Put(scratch(), like_target ? FileHeader(h, "", 0)
                                   : FileHeader(h, names[pick(3)], static_cast<uint8_t>(pick(2))));
        if (like_target) {
          Bytes copy = scratch().sample_headers().CopyOf(target);
          copy[2] = static_cast<uint8_t>(h);
          copy[3] = static_cast<uint8_t>(h >> 8);
          Put(scratch(), copy);
        }
        ASSERT_TRUE(scratch().SetAlias(h, target));
      }
      for (uint16_t k = 140; k < 143; ++k) {
        std::vector<uint16_t> entries;
        for (int e = 0, n = 1 + pick(3); e < n; ++e)
          entries.push_back(static_cast<uint16_t>(400 + pick(6)));
        Put(scratch(), KeymapRecord(k, entries));
      }
      std::vector<uint16_t> layers;
      for (int l = 0, n = 1 + pick(2); l < n; ++l)
        layers.push_back(static_cast<uint16_t>(140 + pick(3)));
      const auto number = static_cast<uint16_t>(pick(5));
      const Bytes program = ProgramRecord(number, layers);

      ASSERT_EQ(Transfer(program, static_cast<int16_t>(number)), 0);
      landed[number] = ScratchNotes(program, files);
      for (const auto& [p, notes] : landed) {
        SCOPED_TRACE("program " + std::to_string(p));
        ExpectSameNotes(notes, SynthNotes(p, true));
      }
      if (HasFailure()) return;
    }
  }
}

TEST_F(ProgramTransferTest, TheRamCheckCountsWhatTheWalkSends) {
  struct Case {
    const char* what;
    bool alias;  // the keymap plays an alias whose target must go too
    // else: the synth holds the scratch keymap identically, but its header is taken by
    // another one, so the header moves and the keymap copy changes
  } cases[] = {{"an alias target", true}, {"a keymap changed by a moved header", false}};
  for (const Case& c : cases) {
    for (uint32_t spare : {0u, 1u}) {
      SCOPED_TRACE(std::string(c.what) + ", spare " + std::to_string(spare));
      synth_emu().ClearMemory();
      {
        TaskGuard guard(app->lock());
        bank().Clear();
        scratch().Clear();
      }
      const Bytes keymap = KeymapRecord(140, {401});
      Put(scratch(), keymap);
      Put(scratch(), HeaderRecord(401, "x", 2));
      uint32_t need = 0;
      if (c.alias) {
        Put(scratch(), HeaderRecord(400, "t", 1));
        ASSERT_TRUE(scratch().AddAlias(401, 400));
        need = 46 + 46 + static_cast<uint32_t>(keymap.size());
      } else {
        Everywhere(HeaderRecord(401, "other", 9), false);
        Everywhere(keymap, false);
        need = 46 + static_cast<uint32_t>(keymap.size());
      }
      const Bytes program = ProgramRecord(1, {140});
      need += static_cast<uint32_t>(program.size());
      synth_emu().set_free_memory(need + spare, 100000);
      synth_emu().ClearLog();

      const int16_t result = Transfer(program, 1);
      if (spare == 0) {
        EXPECT_EQ(result, 139);
        EXPECT_EQ(Sent(3), 0);
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(SynthItem(3, 1), bank().programs().CopyOf(1));
        EXPECT_FALSE(SynthItem(3, 1).empty());
        EXPECT_EQ(SynthItem(1, SynthLayer(1, 0)), bank().keymaps().CopyOf(SynthLayer(1, 0)));
        EXPECT_EQ(synth_emu().free_patch_memory(), 1u);
      }
    }
  }
}

TEST_F(ProgramTransferTest, TheSameTransferAgainReusesItsKeymap) {
  Everywhere(KeymapRecord(140, {5}), false);  // the synth's own keymap 140 differs
  Put(scratch(), HeaderRecord(400, "a", 1));
  Put(scratch(), KeymapRecord(140, {400}));
  const Bytes program = ProgramRecord(1, {140});

  ASSERT_EQ(Transfer(program, 1), 0);
  const uint16_t keymap = SynthLayer(1, 0);
  EXPECT_NE(keymap, 140);
  const size_t items = synth_emu().RamItemCount();
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    // Only the program has to fit now.
    synth_emu().set_free_memory(static_cast<uint32_t>(program.size()) + 1, 100000);
    ASSERT_EQ(Transfer(program, 1), 0);
    EXPECT_EQ(SynthLayer(1, 0), keymap);
    EXPECT_EQ(synth_emu().RamItemCount(), items);
  }
}

}  // namespace
}  // namespace sorcom
