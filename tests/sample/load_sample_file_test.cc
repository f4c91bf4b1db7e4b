// Loading a WAV file as a program or a drum sound: the numbers chosen, the records sent
// and stored, the sample bytes that reached the synth, and the failures with what they
// leave behind.
#include "sample/load_sample_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "sample/default_records.h"
#include "sample/sample_fixture.h"

namespace sorcom {
namespace {

using testing::SampleFixture;
using wavtest::Bytes;
using wavtest::PatternBytes;
using wavtest::WaveFormat;

class LoadSampleFileTest : public SampleFixture {
 protected:
  // Runs the load under the application's lock. The numbers it reports land in the fixture's
  // samples and keymaps, which the tests then read.
  int16_t Load(const std::string& path, int16_t program, int16_t root_key = 60) {
    TaskGuard guard(app->lock());
    return LoadSampleFile(synth(0), path.c_str(), root_key, 0, program, &samples, &keymaps);
  }
  // Writes a 16-bit PCM file at 22050 Hz. The data is the whole interleaved stream, so 2000 bytes
  // in two channels are 1000 bytes for each.
  std::string WavFile(const std::string& name, uint16_t channels, const Bytes& data) {
    const std::string path = dir.File(name);
    wavtest::WriteBytes(path, wavtest::PcmWavBytes(WaveFormat(1, channels, 22050, 16), data));
    return path;
  }
  // An item the synth does not hold comes back empty, as does an empty slot in BankItem, so both
  // can be compared directly with an expected record.
  Bytes SynthItem(uint8_t kind, uint16_t number) {
    return emu(emu_id).FindItem(kind, number).value_or(Bytes{});
  }
  Bytes BankItem(const SlotTable& table, int slot) {
    const uint8_t* b = table.BlockOf(slot);
    return b != nullptr ? Bytes(b, b + table.SizeOf(slot)) : Bytes{};
  }
  // Looks for command byte 05 among the long messages. The log grows until ClearLog, so a test
  // that has already loaded something must clear it first.
  bool AnyDownload() {
    for (const auto& m : emu(emu_id).Log())
      if (!m.is_short && m.bytes.size() > 4 && m.bytes[4] == 0x05) return true;
    return false;
  }

  // A marker no load reports, so a test can tell a result that was never written from one written
  // as 0.
  uint32_t samples = 0xDEADBEEF;
  uint32_t keymaps = 0xDEADBEEF;
};

TEST_F(LoadSampleFileTest, OneChannelBecomesAOneLayerProgram) {
  const Bytes data = PatternBytes(1000);
  const std::string path = WavFile("Piano.wav", 1, data);
  ASSERT_EQ(Load(path, 10), 0);
  // In an empty synth the search hands out sample number 330 and keymap number 130 first.
  EXPECT_EQ(samples, 330u);
  EXPECT_EQ(keymaps, 130u);
  EXPECT_EQ(emu(emu_id).SampleData(330), data);
  const Bytes keymap = MakeDefaultKeymapRecord(130, 330, "Piano.wav");
  const Bytes program = MakeDefaultProgramRecord(10, 130, "Piano.wav");
  EXPECT_EQ(SynthItem(1, 130), keymap);
  EXPECT_EQ(SynthItem(3, 10), program);
  EXPECT_EQ(BankItem(synth(0).m_bank.keymaps(), 130), keymap);
  EXPECT_EQ(BankItem(synth(0).m_bank.programs(), 10), program);
  // The header is not rebuilt here; what matters is that the synth and its bank hold the same
  // bytes.
  EXPECT_EQ(SynthItem(2, 330), BankItem(synth(0).m_bank.sample_headers(), 330));
  ASSERT_EQ(synth(0).m_bank.FindSampleRecord(330), 0);
  SampleRecordView record{synth(0).m_bank.sample_records().BlockAt(0),
                          synth(0).m_bank.sample_records().SizeAt(0)};
  EXPECT_EQ(record.channel(), 0);
  EXPECT_EQ(record.file_name(), path);
  EXPECT_EQ(Ini("Sorcom", "Sorvello 1 Dirty"), "1");
  ExpectNothingDiscarded();
}

TEST_F(LoadSampleFileTest, TwoChannelsBecomeATwoLayerProgram) {
  const std::string path = WavFile("Str.wav", 2, PatternBytes(2000));
  // Put into the synth only, not into the bank, so the load can learn that 130 is taken only from
  // the synth.
  emu(emu_id).PutRamItem(MakeDefaultKeymapRecord(130, 5, "taken"));  // 130 is in use
  ASSERT_EQ(Load(path, 10), 0);
  // Two numbers share one 32-bit result: the first channel in the low 16 bits, the second in the
  // high 16.
  EXPECT_EQ(samples, 330u + 331u * 65536u);
  EXPECT_EQ(keymaps, 131u + 132u * 65536u);
  EXPECT_EQ(SynthItem(3, 10), MakeDefaultStereoProgramRecord(10, 131, 132, "Str.wav"));
  const Bytes left = SynthItem(2, 330), right = SynthItem(2, 331);
  ASSERT_EQ(left.size(), 46u);
  ASSERT_EQ(right.size(), 46u);
  // The file name is lowercased and gets l or r to tell the channels apart. Reading it as a C
  // string works because it is shorter than 16 characters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&left[6])), "str.wavl");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&right[6])), "str.wavr");
  EXPECT_EQ(emu(emu_id).SampleData(330)->size(), 1000u);
  // The keymap planted above is in the synth alone, so the bank counts just the two that were
  // made.
  EXPECT_EQ(synth(0).m_bank.NumKeymaps(), 2);
  ExpectNothingDiscarded();
}

TEST_F(LoadSampleFileTest, DrumSoundsGoToTheKitsNumbers) {
  const std::string path = WavFile("kick.wav", 1, PatternBytes(400));
  ASSERT_EQ(Load(path, 163, 99), 0);  // note 35
  EXPECT_EQ(samples, 302u);
  const Bytes header = SynthItem(2, 302);
  ASSERT_EQ(header.size(), 46u);
  EXPECT_EQ(header[34], 216);         // the drum amplitude
  EXPECT_EQ(header[30], header[26]);  // no loop: loop start at the end
  EXPECT_EQ(synth(0).m_bank.NumKeymaps(), 0);
  EXPECT_EQ(synth(0).m_bank.NumPrograms(), 0);

  ASSERT_EQ(Load(path, 162), 0);  // note 34 also plays 78
  EXPECT_EQ(samples, 316u);
  EXPECT_TRUE(emu(emu_id).SampleData(316).has_value());
  EXPECT_TRUE(emu(emu_id).SampleData(78).has_value());
  EXPECT_FALSE(SynthItem(2, 78).empty());

  ASSERT_EQ(Load(path, 128 + 87), 0);  // note 87 also plays 171
  EXPECT_EQ(samples, 233u);
  EXPECT_TRUE(emu(emu_id).SampleData(233).has_value());
  EXPECT_TRUE(emu(emu_id).SampleData(171).has_value());
  EXPECT_EQ(SynthItem(2, 171)[34], 216);

  // Again into note 35: the number's sample record is replaced, not doubled.
  const std::string other = WavFile("snare.wav", 1, PatternBytes(300, 2));
  ASSERT_EQ(Load(other, 163), 0);
  const int index = synth(0).m_bank.FindSampleRecord(302);
  ASSERT_GE(index, 0);
  SampleRecordView record{synth(0).m_bank.sample_records().BlockAt(index),
                          synth(0).m_bank.sample_records().SizeAt(index)};
  EXPECT_EQ(record.file_name(), other);
  int records_of_302 = 0;
  for (size_t i = 0; i < synth(0).m_bank.NumSampleRecords(); ++i) {
    SampleRecordView v{synth(0).m_bank.sample_records().BlockAt(i),
                       synth(0).m_bank.sample_records().SizeAt(i)};
    records_of_302 += v.number() == 302 ? 1 : 0;
  }
  EXPECT_EQ(records_of_302, 1);
}

TEST_F(LoadSampleFileTest, FailuresBeforeAnythingIsSent) {
  const std::string path = WavFile("a.wav", 1, PatternBytes(100));
  const auto fmt = wavtest::FmtBytes(wavtest::WaveFormat(1, 1, 22050, 16));
  const std::string no_data = dir.File("nodata.wav");
  wavtest::WriteBytes(no_data, wavtest::RiffBuilder().Chunk("fmt ", fmt).Build());
  const std::string overrun = dir.File("overrun.wav");
  wavtest::WriteBytes(overrun, wavtest::RiffBuilder()
                                   .Chunk("fmt ", fmt)
                                   .ChunkWithSize("data", 0xFFFFFFF0u, PatternBytes(100))
                                   .Build());
  struct Case {
    int16_t program;
    std::string file;
    int16_t result;
    uint32_t samples;
  } cases[] = {
      {148, path, 8, 65535},       // note 20: no drum sample
      {300, path, 8, 65535},       // beyond the drum table
      {-1, path, 13, 0xDEADBEEF},  // refused before anything is done
      {10, dir.File("missing.wav"), 8, 0},
      {10, no_data, 8, 0},  // no sample data: no empty program
      {10, overrun, 8, 0},  // a data chunk past the end of the file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    SCOPED_TRACE(c.file);
    samples = 0xDEADBEEF;
    emu(emu_id).ClearLog();
    EXPECT_EQ(Load(c.file, c.program), c.result);
    EXPECT_EQ(samples, c.samples);
    EXPECT_FALSE(AnyDownload());
  }
  EXPECT_EQ(synth(0).m_bank.NumSampleHeaders(), 0);
  EXPECT_EQ(synth(0).m_bank.NumSampleRecords(), 0);
  EXPECT_EQ(synth(0).m_bank.NumPrograms(), 0);
  TaskGuard guard(app->lock());
  EXPECT_EQ(LoadSampleFile(synth(0), nullptr, 60, 0, 10, nullptr, nullptr), 8);
}

TEST_F(LoadSampleFileTest, NoFreeNumbers) {
  const std::string path = WavFile("a.wav", 1, PatternBytes(100));
  // Takes every keymap number from 130 to 511, leaving the search nothing to hand out.
  for (uint16_t k = 130; k < 512; ++k) emu(emu_id).PutRamItem(MakeDefaultKeymapRecord(k, 1, "k"));
  EXPECT_EQ(Load(path, 10), 10);
  EXPECT_EQ(samples, 330u);  // the sample went in before the keymap search failed
  EXPECT_TRUE(emu(emu_id).SampleData(330).has_value());
  EXPECT_EQ(synth(0).m_bank.NumPrograms(), 0);

  // The least a header record needs here: kind 2 and a data length of 24, which with the 22-byte
  // head makes 46 bytes.
  Bytes header(46, 0);
  header[0] = 2;
  header[4] = 24;
  for (uint16_t h = 330; h < 512; ++h) {
    header[2] = static_cast<uint8_t>(h);
    header[3] = static_cast<uint8_t>(h >> 8);
    emu(emu_id).PutRamItem(header);
  }
  emu(emu_id).ClearLog();
  // With no header number free the load ends before any sample data goes out, unlike the keymap
  // shortage above, which is met only after the download.
  EXPECT_EQ(Load(path, 11), 5);
  EXPECT_FALSE(AnyDownload());
}

}  // namespace
}  // namespace sorcom

namespace sorcom {
namespace {

TEST_F(LoadSampleFileTest, RefusedKeymapsAndProgramsStopTheLoad) {
  const std::string stereo = WavFile("s.wav", 2, PatternBytes(800));
  // The first argument is how many puts to refuse and the second the record kind; 0, 0 further
  // down ends the refusals.
  emu(emu_id).RefusePuts(1, 1);  // the first keymap
  EXPECT_EQ(Load(stereo, 10), 12);
  EXPECT_EQ(keymaps & 0xFFFFu, 130u);  // written although the keymap was refused
  EXPECT_EQ(samples >> 16, 0u);        // the second channel was not loaded
  EXPECT_FALSE(emu(emu_id).SampleData(331).has_value());
  EXPECT_TRUE(SynthItem(3, 10).empty());
  // A refused item must stay out of the bank too, or the bank would list something the synth does
  // not have.
  EXPECT_FALSE(synth(0).m_bank.keymaps().IsOccupied(130));

  const std::string mono = WavFile("m.wav", 1, PatternBytes(200));
  emu(emu_id).RefusePuts(1, 3);  // the program
  EXPECT_EQ(Load(mono, 11), 13);
  EXPECT_FALSE(synth(0).m_bank.programs().IsOccupied(11));

  // The two-channel program goes through the insert, which refuses it for lack of memory.
  emu(emu_id).RefusePuts(0, 0);
  // Two headers of 46 bytes and two keymaps of 28 take 148 of the 270, and the two-channel program
  // needs 22 + 108 = 130, more than the 122 left.
  emu(emu_id).set_free_memory(270, 1000000);  // 122 bytes left after the headers and keymaps
  EXPECT_EQ(Load(stereo, 12), 13);
  EXPECT_TRUE(SynthItem(3, 12).empty());
}

// The program must fit the patch memory left after the headers and keymaps, for one
// channel as for two; one that does not is never reported as made.
TEST_F(LoadSampleFileTest, TheProgramNeedsRoomInPatchMemory) {
  const std::string mono = WavFile("m.wav", 1, PatternBytes(200));
  const std::string stereo = WavFile("s.wav", 2, PatternBytes(400));
  for (bool two : {false, true}) {
    for (uint32_t spare : {0u, 1u}) {
      SCOPED_TRACE(std::string(two ? "two channels" : "one channel") + ", spare " +
                   std::to_string(spare));
      emu(emu_id).ClearMemory();
      {
        TaskGuard guard(app->lock());
        synth(0).m_bank.Clear();
      }
      const size_t channels = two ? 2 : 1;
      const size_t program = (two ? MakeDefaultStereoProgramRecord(10, 130, 131, "s.wav")
                                  : MakeDefaultProgramRecord(10, 130, "m.wav"))
                                 .size();
      const size_t before_program =
          channels * (46 + MakeDefaultKeymapRecord(130, 330, "m.wav").size());
      emu(emu_id).set_free_memory(static_cast<uint32_t>(before_program + program + spare), 1000000);
      const int16_t result = Load(two ? stereo : mono, 10);
      if (spare == 0) {
        EXPECT_EQ(result, 13);
        EXPECT_TRUE(SynthItem(3, 10).empty());
        EXPECT_FALSE(synth(0).m_bank.programs().IsOccupied(10));
      } else {
        EXPECT_EQ(result, 0);
        EXPECT_EQ(SynthItem(3, 10).size(), program);
        EXPECT_EQ(BankItem(synth(0).m_bank.programs(), 10), SynthItem(3, 10));
      }
      EXPECT_EQ(synth(0).m_bank.NumKeymaps(), channels);
    }
  }
}

}  // namespace
}  // namespace sorcom
