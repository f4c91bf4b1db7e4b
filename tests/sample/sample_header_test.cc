// Sample-header records built from WAV files (positions, loop rules, amplitude, format,
// pitch, names), the header sent to the synth and kept in the synth bank, and the updates
// of a header and a sample record from the WAV file actually sent, and the WAV file a
// header's name stands for.
#include "sample/sample_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "base/coding.h"
#include "sample/sample_fixture.h"
#include "wave/wave_file.h"

namespace sorcom {
namespace {

using testing::SampleFixture;
using wavtest::Bytes;
using wavtest::PatternBytes;
using wavtest::RiffBuilder;
using wavtest::WaveFormat;

uint32_t U32(const SampleHeaderRecord& r, size_t offset) {
  return DecodeFixed32(r.data() + offset);
}

class SampleHeaderTest : public SampleFixture {
 protected:
  // A 16-bit mono file of `frames` frames with a sampler loop (or none when loops is 0).
  std::string LoopFile(const std::string& name, uint32_t frames, int loops, uint32_t start,
                       uint32_t end, int bits = 16, int rate = 48000) {
    // The pattern is sized in bytes for one channel: 1000 frames at 16 bits give 2000 bytes, at 8
    // bits 1000.
    return wavtest::MakeSndfileWavWithLoop(dir.path(), name, bits, 1, rate,
                                           PatternBytes(frames * (bits / 8)), loops, start, end);
  }
  // Builds the header as sample number 450 under the app lock. The arguments after the path are
  // the ones the tests vary: loop use, root key, drum amplitude and channel kind.
  SampleHeaderRecord Record(const std::string& path, bool use_loop, int root, bool drum = false,
                            int kind = kChannelWhole) {
    TaskGuard guard(app->lock());
    CWaveFile wave(path);
    SampleHeaderRecord r{};
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value. After a failure the caller still gets a record, which began as all zeros.
    EXPECT_TRUE(BuildSampleHeaderRecord(*app, path, wave, 450, use_loop, root, drum, kind, r));
    return r;
  }
};

TEST_F(SampleHeaderTest, RecordLayoutOfAPlainFile) {
  const std::string path = LoopFile("Piano.WAV", 1000, 0, 0, 0);
  const SampleHeaderRecord r = Record(path, false, 60);
  EXPECT_EQ(r[0], 2);
  EXPECT_EQ(r[1], 0);
  EXPECT_EQ(DecodeFixed16(r.data() + 2), 450);
  // The data length: 24 bytes follow the 16-byte name that starts at 6, so the record is 22 + 24 =
  // 46 bytes long.
  EXPECT_EQ(DecodeFixed16(r.data() + 4), 24);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.data() + 6), 9), "piano.wav");
  // The nine name characters fill bytes 6 to 14, so byte 15 must be the NUL that ends the name.
  EXPECT_EQ(r[15], 0);
  EXPECT_EQ(U32(r, 22), 0u);
  EXPECT_EQ(U32(r, 26), 2000u);  // end = channel length
  EXPECT_EQ(U32(r, 30), 2000u);  // no loop: loop start = end
  EXPECT_EQ(r[34], 244);
  EXPECT_EQ(r[35], 6);
  EXPECT_EQ(r[36], 0);
  EXPECT_EQ(r[37], 11);  // 48000 Hz, root 60
  EXPECT_EQ(DecodeFixed16(r.data() + 42), 0xEC78);
  for (size_t i : {38, 39, 40, 41, 44, 45}) EXPECT_EQ(r[i], 0) << i;
}

TEST_F(SampleHeaderTest, LoopEndAndStartRules) {
  struct Case {
    const char* what;
    int loops;
    uint32_t start, end;  // frames, as the sampler chunk gives them
    bool use_loop;
    uint32_t want_end, want_loop;  // bytes
  };
  // The data is 2000 bytes, or 1000 frames of 2 bytes. Loop 100 to 600 therefore gives loop start
  // 200 and end 1200. A loop end of 1000 equals the frame count and lies outside, so the end stays
  // 2000 while the loop start is still taken.
  const std::vector<Case> cases = {
      {"loop used", 1, 100, 600, true, 1200, 200},
      {"loop ignored", 1, 100, 600, false, 2000, 2000},
      {"no sampler chunk, use loop: whole sample loops", 0, 0, 0, true, 2000, 0},
      {"loop end at the last frame is not inside", 1, 100, 1000, true, 2000, 200},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.File("l" + std::to_string(n++) + ".wav");
    RiffBuilder riff;
    riff.Chunk("fmt ", wavtest::FmtBytes(WaveFormat(1, 1, 48000, 16)));
    if (c.loops) riff.Chunk("smpl", wavtest::SmplBytes(1, c.start, c.end));
    wavtest::WriteBytes(path, riff.Chunk("data", PatternBytes(2000)).Build());
    const SampleHeaderRecord r = Record(path, c.use_loop, 60);
    EXPECT_EQ(U32(r, 26), c.want_end);
    EXPECT_EQ(U32(r, 30), c.want_loop);
  }
}

// The expected positions come from what CWaveFile reads back, not from the 100 and 600 given to
// the writer, so the test does not depend on how libsndfile stores a loop.
TEST_F(SampleHeaderTest, LoopOfALibsndfileFileIsUsed) {
  const std::string path = LoopFile("sf.wav", 1000, 1, 100, 600);
  uint32_t start, end;
  {
    // The inner scope releases the lock and closes the wave before Record opens the same file
    // under its own guard.
    TaskGuard guard(app->lock());
    CWaveFile wave(path);
    start = wave.GetLoopStart();
    end = wave.GetLoopEnd();
  }
  ASSERT_GT(end, start);
  // The loop end must lie inside the 1000 frames. Otherwise the header would keep the full length
  // as its end and the doubled value below would not apply.
  ASSERT_LT(end, 1000u);
  const SampleHeaderRecord r = Record(path, true, 60);
  EXPECT_EQ(U32(r, 26), 2 * end);
  EXPECT_EQ(U32(r, 30), 2 * start);
}

TEST_F(SampleHeaderTest, UnsetLoopStartGoesToTheEndForTheSynthAndToZeroForAScratchBank) {
  // A loop start of 0xFFFFFFFF counts as unset, while the loop end of 600 frames is valid and
  // becomes byte 1200.
  Bytes smpl = wavtest::SmplBytes(1, 0xFFFFFFFF, 600);
  const std::string path = dir.File("unset.wav");
  wavtest::WriteBytes(path, RiffBuilder()
                                .Chunk("fmt ", wavtest::FmtBytes(WaveFormat(1, 1, 48000, 16)))
                                .Chunk("smpl", smpl)
                                .Chunk("data", PatternBytes(2000))
                                .Build());
  // The record built on its own gets loop start 0. The header sent to the synth below gets its
  // end, 1200, from the same file.
  EXPECT_EQ(U32(Record(path, true, 60), 30), 0u);
  {
    TaskGuard guard(app->lock());
    CWaveFile wave(path);
    ASSERT_TRUE(BuildSampleHeader(path, wave, 451, true, 60, false, kChannelWhole, synth(0)));
  }
  const auto sent = emu(emu_id).FindItem(2, 451);
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(DecodeFixed32(sent->data() + 26), 1200u);
  EXPECT_EQ(DecodeFixed32(sent->data() + 30), 1200u);
}

TEST_F(SampleHeaderTest, AmplitudeFormatAndPitch) {
  const std::string eight =
      wavtest::MakeSoxWavFromSamples(dir.path(), "e.wav", 8, 1, 24000, PatternBytes(500));
  const std::string sixteen = LoopFile("s.wav", 100, 0, 0, 0);
  EXPECT_EQ(Record(eight, false, 60)[34], 246);
  EXPECT_EQ(Record(eight, false, 60)[35], 2);
  EXPECT_EQ(Record(eight, false, 60)[37], 23);           // 24000 Hz, root 60
  EXPECT_EQ(Record(eight, false, 0)[37], 256 - 37);      // -64 + 24 + 3 wraps
  EXPECT_EQ(Record(sixteen, false, 60, true)[34], 216);  // drum amplitude
  WriteIni("[Defaults]\nSmpHdrAmpAdjust=300\n");
  EXPECT_EQ(Record(sixteen, false, 60)[34], 300 & 0xFF);
}

// Either kind of slash ends the directory part, the name is lowercased, and the first or second
// channel adds l or r. The result is held to 16 characters, so a long name loses its extension and
// its channel letter.
TEST_F(SampleHeaderTest, NamesOfTheChannels) {
  EXPECT_EQ(SampleHeaderName("C:\\SND\\Piano.wav", kChannelFirst), "piano.wavl");
  EXPECT_EQ(SampleHeaderName("/snd/Piano.wav", kChannelSecond), "piano.wavr");
  EXPECT_EQ(SampleHeaderName("Piano.wav", kChannelWhole), "piano.wav");
  EXPECT_EQ(SampleHeaderName("averyveryverylongname.wav", kChannelFirst), "averyveryverylon");
}

TEST_F(SampleHeaderTest, RefusedHeaderIsNotStoredAndBadNumbersSendNothing) {
  const std::string path = LoopFile("r.wav", 100, 0, 0, 0);
  TaskGuard guard(app->lock());
  CWaveFile wave(path);
  // Numbers just below 0, at the limit of 512 and far beyond it must all fail before a message
  // leaves, which the empty log shows.
  for (int number : {-1, 512, 2000}) {
    EXPECT_FALSE(BuildSampleHeader(path, wave, number, false, 60, false, 0, synth(0)));
  }
  EXPECT_TRUE(emu(emu_id).Log().empty());
  // The emulator now refuses what is put to it. The bank slot must stay empty then, or the bank
  // would list a header the synth does not hold.
  emu(emu_id).set_fault(sorcom_emu::Fault::kRefusePuts);
  EXPECT_FALSE(BuildSampleHeader(path, wave, 452, false, 60, false, 0, synth(0)));
  EXPECT_FALSE(synth(0).m_bank.sample_headers().IsOccupied(452));
  emu(emu_id).set_fault(sorcom_emu::Fault::kNone);
  EXPECT_TRUE(BuildSampleHeader(path, wave, 452, false, 60, false, 0, synth(0)));
  // ASSERT stops the test here if the slot is empty, since the comparison below reads 46 bytes
  // through the slot's block pointer.
  ASSERT_TRUE(synth(0).m_bank.sample_headers().IsOccupied(452));
  EXPECT_EQ(emu(emu_id).FindItem(2, 452).value(),
            std::vector<uint8_t>(synth(0).m_bank.sample_headers().BlockOf(452),
                                 synth(0).m_bank.sample_headers().BlockOf(452) + 46));
}

TEST_F(SampleHeaderTest, UpdateFromWaveNamesClampsAndSetsTheFormat) {
  const std::string stereo =
      wavtest::MakeSoxWavFromSamples(dir.path(), "Piano.wav", 16, 2, 22050, PatternBytes(4000));
  const std::string mono =
      wavtest::MakeSoxWavFromSamples(dir.path(), "Organ.WAV", 8, 1, 22050, PatternBytes(1500));
  struct Case {
    std::string path;
    uint8_t channel;
    std::string name;
    uint32_t length;  // one channel's bytes
    uint8_t format;
  };
  const std::vector<Case> cases = {
      {stereo, 1, "piano.wavl", 2000, 6},
      {stereo, 2, "piano.wavr", 2000, 6},
      {mono, 1, "organ.wav", 1500, 2},
      {mono, 2, "organ.wavr", 1500, 2},
  };
  TaskGuard guard(app->lock());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SampleHeaderRecord h{};
    h[0] = 2;
    h[4] = 24;
    std::memcpy(h.data() + 6, "old name that is", 16);
    EncodeFixed32(h.data() + 22, 100000);  // start past the data
    EncodeFixed32(h.data() + 26, 90000);   // end past the data
    EncodeFixed32(h.data() + 30, 80000);   // loop start past the data
    CWaveFile wave(c.path);
    UpdateSampleHeaderFromWave(wave, h.data(), h.size(), c.channel);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data() + 6)).substr(0, 16), c.name);
    EXPECT_EQ(U32(h, 22), c.length);
    EXPECT_EQ(U32(h, 26), c.length);
    EXPECT_EQ(U32(h, 30), c.length);
    EXPECT_EQ(h[35], c.format);
  }
  // Positions inside the data stay; a loop start beyond the clamped end follows it.
  SampleHeaderRecord h{};
  EncodeFixed32(h.data() + 26, 3000);
  EncodeFixed32(h.data() + 30, 1800);
  CWaveFile wave(mono);
  UpdateSampleHeaderFromWave(wave, h.data(), h.size(), 1);
  EXPECT_EQ(U32(h, 26), 1500u);
  EXPECT_EQ(U32(h, 30), 1500u);
  EncodeFixed32(h.data() + 26, 1000);
  EncodeFixed32(h.data() + 30, 400);
  UpdateSampleHeaderFromWave(wave, h.data(), h.size(), 1);
  EXPECT_EQ(U32(h, 26), 1000u);
  EXPECT_EQ(U32(h, 30), 400u);
  // A block too short for the fields is left alone past its end.
  uint8_t tiny[8] = {2, 0, 1, 0, 0, 0, 0x55, 0x55};
  UpdateSampleHeaderFromWave(wave, tiny, sizeof tiny, 1);
  EXPECT_EQ(tiny[7], 0x55);
}

TEST_F(SampleHeaderTest, UpdateRecordFromWave) {
  const std::string path =
      wavtest::MakeSoxWavFromSamples(dir.path(), "x.wav", 16, 2, 32000, PatternBytes(4000));
  std::vector<uint8_t> record =
      MakeSampleRecord("old.wav", SampleRecordFields{470, 8, 2, 11025, 7});
  const std::vector<uint8_t> before = record;
  TaskGuard guard(app->lock());
  CWaveFile wave(path);
  UpdateSampleRecordFromWave(wave, record.data(), record.size());
  SampleRecordView v{record.data(), record.size()};
  EXPECT_EQ(v.bits_per_sample(), 16);
  EXPECT_EQ(v.sample_rate(), 32000u);
  EXPECT_EQ(v.sample_length(), 1000u * 16);
  EXPECT_EQ(v.number(), 470);
  EXPECT_EQ(v.channel(), 2);
  EXPECT_EQ(v.file_name(), "old.wav");
  EXPECT_EQ(v.block_size(), before.size());
}

TEST(WaveNameFromSampleHeader, NamesThatStandForWavFiles) {
  struct Case {
    const char* name;
    const char* file;  // null: not a WAV file
    uint8_t channel;
  } cases[] = {
      {"Piano.WAVL", "Piano.WAV", 1},
      {"piano.wavr", "piano.wav", 2},
      {"piano.wav", "piano.wav", 1},
      {"a.b.WaV", "a.b.WaV", 1},
      {"piano.aif", nullptr, 0},
      {"piano", nullptr, 0},
      {"wav.piano", nullptr, 0},
      {"piano.wavx", nullptr, 0},
      {"0123456789ab.wav", "0123456789ab.wav", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes header = MakeItemRecord(2, 400, c.name, {});
    const auto wave = WaveNameFromSampleHeader(header.data(), header.size());
    ASSERT_EQ(wave.has_value(), c.file != nullptr);
    if (!wave) continue;
    EXPECT_EQ(wave->file_name, c.file);
    EXPECT_EQ(wave->channel, c.channel);
  }
  // Sixteen name bytes without a NUL are one 16-character name.
  Bytes full = MakeItemRecord(2, 1, "abcdefghijk.wavr", {});
  EXPECT_EQ(WaveNameFromSampleHeader(full.data(), full.size())->file_name, "abcdefghijk.wav");
  EXPECT_FALSE(WaveNameFromSampleHeader(nullptr, 0));
  EXPECT_FALSE(WaveNameFromSampleHeader(full.data(), 21)) << "a header cut inside its name";
}

}  // namespace
}  // namespace sorcom
