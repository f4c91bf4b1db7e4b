// CWaveFile: format reading and block streaming, against files written by sox and
// libsndfile and against hand-made RIFF bytes for malformed files.
#include "wave/wave_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include "base/coding.h"
#include "support/wav_fixtures.h"

namespace sorcom {
namespace {

using wavtest::Bytes;
using wavtest::FactBytes;
using wavtest::FmtBytes;
using wavtest::RiffBuilder;
using wavtest::SmplBytes;
using wavtest::WaveFormat;

// Fills the buffer before the first read, so that a changed byte behind the capacity shows a write
// that went too far.
constexpr uint8_t kSentinel = 0xA5;
// Bytes allocated behind the capacity. ReadChunk is never told of them.
constexpr size_t kGuard = 32;

// Everything a run of ReadChunk calls produced.
struct Stream {
  // Bytes of the successful calls only, joined in order. A failing call adds nothing here.
  Bytes data;
  // One entry for each call, the failing one included, so a test can check how many calls were
  // made as well as how they ended.
  std::vector<int32_t> statuses;
  std::vector<uint32_t> sizes;
  // The channel as the request holds it after the last call, which shows whether ReadChunk rewrote
  // it.
  int16_t channel_after = 0;
  bool overran = false;  // a byte past the capacity was written
};

// Calls ReadChunk until it reports anything but kWaveOk (or `max_calls` calls), with
// `remaining` = data length / channels unless given.
Stream ReadAll(CWaveFile& wave, int16_t channel, uint32_t capacity,
               std::optional<uint32_t> remaining = std::nullopt, int max_calls = 100000) {
  Stream out;
  // request.capacity leaves out the guard bytes, so the buffer is larger than ReadChunk believes.
  Bytes buffer(capacity + kGuard, kSentinel);
  WaveReadRequest request;
  request.channel = channel;
  request.capacity = capacity;
  request.buffer = buffer.data();
  // A wave that failed to open reports 0 channels. The minimum of 1 keeps the division below from
  // dividing by zero.
  const uint16_t channels = std::max<uint16_t>(wave.GetChannels(), 1);
  // `remaining` counts the bytes of one channel, not of the whole data chunk: 18000 bytes of
  // stereo data give 9000.
  request.remaining = remaining.value_or(wave.GetDataLength() / channels);
  for (int call = 0; call < max_calls; ++call) {
    // The same request goes into each call. ReadChunk lowers `remaining` by what it delivered, and
    // that is how the next call knows how much is left.
    wave.ReadChunk(request);
    out.statuses.push_back(request.status);
    out.sizes.push_back(request.delivered);
    // Checked before the status is looked at, so a call that fails after writing too far is
    // noticed as well. The flag stays set once it is raised.
    out.overran |= std::any_of(buffer.begin() + capacity, buffer.end(),
                               [](uint8_t b) { return b != kSentinel; });
    // kWaveLastBlock still delivers data, so its bytes are appended before the loop ends. With any
    // other status but kWaveOk the buffer is ignored.
    if (request.status != kWaveOk && request.status != kWaveLastBlock) break;
    out.data.insert(out.data.end(), buffer.begin(), buffer.begin() + request.delivered);
    if (request.status == kWaveLastBlock) break;
  }
  out.channel_after = request.channel;
  return out;
}

// One channel's bytes out of interleaved frames.
Bytes ChannelOf(const Bytes& interleaved, size_t channels, size_t sample_size, size_t channel) {
  Bytes out;
  // Channels count from 1, as in the requests, so channel 2 of 16-bit stereo starts 2 bytes into
  // each 4-byte frame. A frame that is not complete is dropped: 18 bytes of such data hold 4 whole
  // frames and give 8 bytes.
  const size_t frame = channels * sample_size;
  for (size_t at = 0; at + frame <= interleaved.size(); at += frame) {
    const auto sample = interleaved.begin() + at + (channel - 1) * sample_size;
    out.insert(out.end(), sample, sample + sample_size);
  }
  return out;
}

// The state that both a failed open and Close have to leave: no format, no lengths, no loop and no
// name. A value kept from a partly read file fails here.
void ExpectNoFormat(const CWaveFile& wave) {
  EXPECT_EQ(wave.GetFormatTag(), 0);
  EXPECT_EQ(wave.GetChannels(), 0);
  EXPECT_EQ(wave.GetSampleRate(), 0u);
  EXPECT_EQ(wave.GetBitsPerSample(), 0);
  EXPECT_EQ(wave.GetDataLength(), 0u);
  EXPECT_EQ(wave.GetFrameCount(), 0u);
  EXPECT_EQ(wave.GetLoopStart(), 0u);
  EXPECT_EQ(wave.GetLoopEnd(), 0u);
  EXPECT_TRUE(wave.GetFormatBytes().empty());
  EXPECT_TRUE(wave.GetFileName().empty());
}

class WaveFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    // The same name gives the same path, so a test that loops over its cases overwrites the file
    // of the case before.
    const std::string path = dir_.File(name);
    wavtest::WriteBytes(path, bytes);
    return path;
  }

  wavtest::TempDir dir_;
};

// --- Files written by sox and libsndfile.

TEST_F(WaveFileTest, ReadsTheFormatOfSoxFiles) {
  const struct {
    int bits, channels, rate, frames;
  } cases[] = {{8, 1, 11025, 1000}, {8, 2, 22050, 777}, {16, 1, 44100, 1234}, {16, 2, 22050, 501}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bit, " << c.channels << " channels");
    const std::string path =
        wavtest::MakeSoxWav(dir_.path(), "sine.wav", c.bits, c.channels, c.rate, c.frames);
    CWaveFile wave(path);
    ASSERT_EQ(wave.GetStatus(), kWaveOk);
    EXPECT_EQ(wave.GetFileName(), path);
    EXPECT_EQ(wave.GetFormatTag(), 1);
    EXPECT_EQ(wave.GetChannels(), c.channels);
    EXPECT_EQ(wave.GetSampleRate(), static_cast<uint32_t>(c.rate));
    EXPECT_EQ(wave.GetBitsPerSample(), c.bits);
    EXPECT_EQ(wave.GetDataLength(), static_cast<uint32_t>(c.frames * c.channels * c.bits / 8));
    EXPECT_EQ(wave.GetFrameCount(), static_cast<uint32_t>(c.frames));
    EXPECT_EQ(wave.GetLoopStart(), 0u);  // sox writes no sampler chunk
    EXPECT_EQ(wave.GetLoopEnd(), 0u);
    EXPECT_TRUE(
        CWaveFile::IsSupportedPcm(wave.GetFormatBytes().data(), wave.GetFormatBytes().size()));
  }
}

TEST_F(WaveFileTest, AStoredWindowsNameIsFoundWithoutRegardToCase) {
  std::filesystem::create_directory(dir_.File("Snd"));
  const std::string path = wavtest::MakeSoxWav(dir_.File("Snd"), "Piano.WAV", 16, 1, 22050, 100);
  // Differs from the file on disk in three ways: the case of the directory, the case of the file
  // name, and a backslash as separator.
  const std::string stored = dir_.path() + "/snd\\piano.wav";
  CWaveFile wave(stored);
  ASSERT_EQ(wave.GetStatus(), kWaveOk);
  EXPECT_EQ(wave.GetFileName(), stored);  // the name as given is kept for the caller
  EXPECT_EQ(wave.GetFrameCount(), 100u);
  std::vector<uint8_t> block(256);
  WaveReadRequest request;
  // The file is mono, so one channel's share is the whole data length.
  request.remaining = wave.GetDataLength();
  request.buffer = block.data();
  request.capacity = static_cast<uint32_t>(block.size());
  // Streaming has to work under such a name too, not only reading the format.
  wave.ReadChunk(request);
  EXPECT_EQ(request.status, kWaveLastBlock);  // 100 frames of 16 bits: one block
  EXPECT_EQ(request.delivered, 200u);
}

TEST_F(WaveFileTest, DeliversOneChannelAsSignedSamples) {
  const struct {
    int bits, channels;
    int16_t channel;      // requested
    size_t from_channel;  // whose samples are expected
  } cases[] = {
      {8, 1, 1, 1},  {16, 1, 1, 1}, {8, 2, 1, 1},  {8, 2, 2, 2},
      {16, 2, 1, 1}, {16, 2, 2, 2}, {16, 2, 0, 1},  // channel 0 is channel 1
      {8, 1, 2, 1},                                 // one channel: the number does not matter
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.bits << " bit, " << c.channels << " channels, channel " << c.channel);
    const Bytes samples =
        wavtest::PatternBytes(3000 * c.channels * c.bits / 8, c.bits + c.channels);
    CWaveFile wave(wavtest::MakeSoxWavFromSamples(dir_.path(), "known.wav", c.bits, c.channels,
                                                  22050, samples));
    ASSERT_EQ(wave.GetStatus(), kWaveOk);
    const Stream stream = ReadAll(wave, c.channel, 1024);
    EXPECT_FALSE(stream.overran);
    EXPECT_EQ(stream.statuses.back(), kWaveLastBlock);
    EXPECT_EQ(stream.data, ChannelOf(samples, c.channels, c.bits / 8, c.from_channel));
    EXPECT_EQ(stream.channel_after, c.channel == 0 ? 1 : c.channel);
  }
}

TEST_F(WaveFileTest, SilentEightBitFileIsDeliveredAsZeros) {
  const std::string path =
      wavtest::MakeSoxWavFromSamples(dir_.path(), "silent.wav", 8, 1, 8000, Bytes(500, 0));
  const Bytes file = wavtest::ReadBytes(path);
  // The data length is even, so the last byte of the file is a sample and not a pad byte.
  ASSERT_EQ(file.back(), 0x80);  // stored unsigned
  CWaveFile wave(path);
  ASSERT_EQ(wave.GetStatus(), kWaveOk);
  EXPECT_EQ(ReadAll(wave, 1, 4096).data, Bytes(500, 0));
}

TEST_F(WaveFileTest, StreamsInBlocksOfTheCapacity) {
  // 4096 + 4096 + 808 bytes of one channel, mono and stereo.
  for (int channels : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << channels << " channels");
    const Bytes samples = wavtest::PatternBytes(9000 * channels, 7);
    CWaveFile wave(
        wavtest::MakeSoxWavFromSamples(dir_.path(), "blocks.wav", 16, channels, 22050, samples));
    ASSERT_EQ(wave.GetStatus(), kWaveOk);
    ASSERT_EQ(wave.GetDataLength(), 9000u * channels);
    const Stream stream = ReadAll(wave, static_cast<int16_t>(channels), 4096);
    EXPECT_EQ(stream.statuses, (std::vector<int32_t>{kWaveOk, kWaveOk, kWaveLastBlock}));
    EXPECT_EQ(stream.sizes, (std::vector<uint32_t>{4096, 4096, 808}));
    EXPECT_EQ(stream.data, ChannelOf(samples, channels, 2, channels));
    EXPECT_FALSE(stream.overran);
  }
}

TEST_F(WaveFileTest, TruncatedDataFailsTheShortReadAndRestartsAfterIt) {
  const Bytes samples = wavtest::PatternBytes(10000, 3);
  const std::string path =
      wavtest::MakeSoxWavFromSamples(dir_.path(), "cut.wav", 16, 1, 22050, samples);
  Bytes file = wavtest::ReadBytes(path);
  ASSERT_GT(file.size(), 3000u);
  file.erase(file.end() - 3000, file.end());  // cut inside the data: 7000 of 10000 bytes remain
  wavtest::WriteBytes(path, file);

  CWaveFile wave(path);
  ASSERT_EQ(wave.GetStatus(), kWaveOk);  // the declared length is all Open looks at
  EXPECT_EQ(wave.GetDataLength(), 10000u);
  Bytes buffer(4096);
  WaveReadRequest request;
  request.buffer = buffer.data();
  request.capacity = 4096;
  request.remaining = 10000;
  wave.ReadChunk(request);
  ASSERT_EQ(request.status, kWaveOk);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), Bytes(samples.begin(), samples.begin() + 4096));
  wave.ReadChunk(request);  // only 2904 of 4096 bytes are there
  EXPECT_EQ(request.status, kWaveOpenError);
  EXPECT_EQ(request.delivered, 0u);
  EXPECT_EQ(request.remaining, 10000u - 4096);

  // The failure closed the stream: the next call starts again at the beginning of the data.
  buffer.assign(4096, 0);
  wave.ReadChunk(request);
  EXPECT_EQ(request.status, kWaveOk);
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), Bytes(samples.begin(), samples.begin() + 4096));
}

// libsndfile stores the loop's last frame in dwEnd; the reader reports the stored values,
// so the expectation is read straight out of the file's bytes.
uint32_t StoredLoopEnd(const Bytes& file) {
  const uint8_t id[] = {'s', 'm', 'p', 'l'};
  const auto at = std::search(file.begin(), file.end(), std::begin(id), std::end(id));
  // Skips the 8 bytes of chunk id and size, then the 48 bytes that come before dwEnd: 36 fixed
  // ones and 12 of the first loop record.
  const size_t end_field = static_cast<size_t>(at - file.begin()) + 8 + 48;
  // A missing chunk or a field cut off by the end of the file gives 0, which the caller's check
  // for 300 or 299 then rejects. The test for `at` matters because end_field means nothing when no
  // id was found.
  if (at == file.end() || end_field + 4 > file.size()) return 0;
  return DecodeFixed32(&file[end_field]);
}

TEST_F(WaveFileTest, ReadsTheFirstLoopOfALibsndfileSamplerChunk) {
  // 400 frames of 2 channels with 2 bytes each.
  const Bytes samples = wavtest::PatternBytes(2 * 2 * 400, 11);
  const std::string path =
      wavtest::MakeSndfileWavWithLoop(dir_.path(), "loop.wav", 16, 2, 22050, samples, 2, 100, 300);
  CWaveFile wave(path);
  ASSERT_EQ(wave.GetStatus(), kWaveOk);
  EXPECT_EQ(wave.GetFrameCount(), 400u);
  EXPECT_EQ(wave.GetLoopStart(), 100u);
  const uint32_t stored_end = StoredLoopEnd(wavtest::ReadBytes(path));
  // Makes sure the field was really found in the file. Otherwise the next comparison could pass
  // with 0 on both sides.
  EXPECT_TRUE(stored_end == 300u || stored_end == 299u) << stored_end;
  EXPECT_EQ(wave.GetLoopEnd(), stored_end);
  EXPECT_EQ(ReadAll(wave, 2, 4096).data, ChannelOf(samples, 2, 2, 2));
}

TEST_F(WaveFileTest, SamplerChunkWithoutLoopsLeavesTheLoopAtZero) {
  const std::string path = wavtest::MakeSndfileWavWithLoop(dir_.path(), "noloop.wav", 8, 1, 22050,
                                                           wavtest::PatternBytes(300), 0, 0, 0);
  const Bytes file = wavtest::ReadBytes(path);
  ASSERT_NE(std::search(file.begin(), file.end(), "smpl", "smpl" + 4), file.end());
  CWaveFile wave(path);
  ASSERT_EQ(wave.GetStatus(), kWaveOk);
  EXPECT_EQ(wave.GetLoopStart(), 0u);
  EXPECT_EQ(wave.GetLoopEnd(), 0u);
  // The same with a hand-made chunk that names a loop but counts none.
  CWaveFile hand(Write("zero.wav", RiffBuilder()
                                       .Chunk("fmt ", FmtBytes({}))
                                       .Chunk("smpl",
                                              [] {
                                                Bytes smpl = SmplBytes(1, 10, 20);
                                                EncodeFixed32(&smpl[28], 0);
                                                return smpl;
                                              }())
                                       .Chunk("data", Bytes(8))
                                       .Build()));
  ASSERT_EQ(hand.GetStatus(), kWaveOk);
  EXPECT_EQ(hand.GetLoopStart(), 0u);
  EXPECT_EQ(hand.GetLoopEnd(), 0u);
}

// --- Hand-made files.

const WaveFormat kPcm16Mono{1, 1, 22050, 16};
// Compressed data, so the frame count is not worked out from the byte rate. The cases that are
// meant to open add a "fact" chunk that states it.
const WaveFormat kAdpcm{2, 1, 22050, 4, 11155, 256, 20};
// Tag 1 alone is not enough: 24 bits lie outside what IsSupportedPcm accepts, so this format needs
// a "fact" chunk just as the ADPCM one does.
const WaveFormat kPcm24{1, 2, 44100, 24};
const WaveFormat kPcm16Quad{1, 4, 22050, 16};
// The trailing 0 is the average bytes per second, the divisor when frames are worked out from the
// data length.
const WaveFormat kAvgZero{1, 1, 22050, 16, 0};

// One file and what opening it must give. For a status other than kWaveOk the two counts are not
// compared, and the object is expected to hold no format at all.
struct OpenCase {
  const char* name;
  Bytes bytes;
  int32_t status;
  uint32_t frames = 0;       // when the status is 0
  uint32_t data_length = 0;  // when the status is 0
};

std::vector<OpenCase> OpenCases() {
  const Bytes data(1001, 0);
  return {
      {"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, kWaveNotWave},
      {"empty file", {}, kWaveNotWave},
      {"another form type", RiffBuilder("AVI ").Chunk("fmt ", FmtBytes(kPcm16Mono)).Build(),
       kWaveNotWave},
      {"no fmt", RiffBuilder().Chunk("data", data).Build(), kWaveNoFormat},
      {"no data", RiffBuilder().Chunk("fmt ", FmtBytes(kPcm16Mono)).Build(), kWaveOk, 0, 0},
      // 1001 bytes at 44100 bytes/s and 22050 frames/s: 500.5 frames, truncated.
      {"PCM", RiffBuilder().Chunk("fmt ", FmtBytes(kPcm16Mono)).Chunk("data", data).Build(),
       kWaveOk, 500, 1001},
      {"data before fmt",
       RiffBuilder().Chunk("data", data).Chunk("fmt ", FmtBytes(kPcm16Mono)).Build(), kWaveOk, 500,
       1001},
      {"PCM ignores fact",
       RiffBuilder()
           .Chunk("fmt ", FmtBytes(kPcm16Mono))
           .Chunk("fact", FactBytes(7))
           .Chunk("data", data)
           .Build(),
       kWaveOk, 500, 1001},
      {"ADPCM without fact",
       RiffBuilder().Chunk("fmt ", FmtBytes(kAdpcm)).Chunk("data", data).Build(), kWaveUnsupported},
      {"ADPCM with fact",
       RiffBuilder()
           .Chunk("fmt ", FmtBytes(kAdpcm))
           .Chunk("fact", FactBytes(1990))
           .Chunk("data", data)
           .Build(),
       kWaveOk, 1990, 1001},
      {"ADPCM with fact before fmt",
       RiffBuilder()
           .Chunk("fact", FactBytes(1990))
           .Chunk("fmt ", FmtBytes(kAdpcm))
           .Chunk("data", data)
           .Build(),
       kWaveUnsupported},
      {"fact before and after fmt",
       RiffBuilder()
           .Chunk("fact", FactBytes(1))
           .Chunk("fmt ", FmtBytes(kAdpcm))
           .Chunk("fact", FactBytes(2))
           .Chunk("fact", FactBytes(3))
           .Chunk("data", data)
           .Build(),
       kWaveOk, 2, 1001},
      {"fact holding the not-set mark",
       RiffBuilder()
           .Chunk("fmt ", FmtBytes(kAdpcm))
           .Chunk("fact", FactBytes(0xFFFFFFFFu))
           .Chunk("data", data)
           .Build(),
       kWaveUnsupported},
      {"not-set mark, then a count",
       RiffBuilder()
           .Chunk("fmt ", FmtBytes(kAdpcm))
           .Chunk("fact", FactBytes(0xFFFFFFFFu))
           .Chunk("fact", FactBytes(4))
           .Chunk("data", data)
           .Build(),
       kWaveOk, 4, 1001},
      {"fact too short to count",
       RiffBuilder()
           .Chunk("fmt ", FmtBytes(kAdpcm))
           .Chunk("fact", {1, 2})
           .Chunk("data", data)
           .Build(),
       kWaveUnsupported},
      {"24-bit without fact",
       RiffBuilder().Chunk("fmt ", FmtBytes(kPcm24)).Chunk("data", data).Build(), kWaveUnsupported},
      {"24-bit with fact",
       RiffBuilder()
           .Chunk("fmt ", FmtBytes(kPcm24))
           .Chunk("fact", FactBytes(166))
           .Chunk("data", data)
           .Build(),
       kWaveOk, 166, 1001},
      {"4 channels without fact",
       RiffBuilder().Chunk("fmt ", FmtBytes(kPcm16Quad)).Chunk("data", data).Build(),
       kWaveUnsupported},
      {"4 channels with fact",
       RiffBuilder()
           .Chunk("fmt ", FmtBytes(kPcm16Quad))
           .Chunk("fact", FactBytes(125))
           .Chunk("data", data)
           .Build(),
       kWaveOk, 125, 1001},
      {"average bytes 0",
       RiffBuilder().Chunk("fmt ", FmtBytes(kAvgZero)).Chunk("data", data).Build(),
       kWaveUnsupported},
      {"average bytes 0 with fact",
       RiffBuilder()
           .Chunk("fmt ", FmtBytes(kAvgZero))
           .Chunk("fact", FactBytes(500))
           .Chunk("data", data)
           .Build(),
       kWaveOk, 500, 1001},
      {"fmt cut short", RiffBuilder().ChunkWithSize("fmt ", 16, {1, 0, 1, 0}).Build(),
       kWaveOpenError},
      {"fmt size beyond the file",
       RiffBuilder().ChunkWithSize("fmt ", 0xFFFFFFF0u, FmtBytes(kPcm16Mono)).Build(),
       kWaveOpenError},
      {"smpl cut short",
       RiffBuilder()
           .Chunk("fmt ", FmtBytes(kPcm16Mono))
           .Chunk("data", data)
           .ChunkWithSize("smpl", 60, SmplBytes(0, 0, 0))
           .Build(),
       kWaveOpenError},
      {"fact cut short",
       RiffBuilder().Chunk("fmt ", FmtBytes(kAdpcm)).ChunkWithSize("fact", 4, {1, 2}).Build(),
       kWaveOpenError},
      {"loop before a failure",
       RiffBuilder()
           .Chunk("smpl", SmplBytes(1, 5, 9))
           .Chunk("fmt ", FmtBytes(kAdpcm))
           .Chunk("data", data)
           .Build(),
       kWaveUnsupported},
      {"data size beyond the file",
       RiffBuilder().Chunk("fmt ", FmtBytes(kPcm16Mono)).ChunkWithSize("data", 44100, data).Build(),
       kWaveOk, 22050, 44100},
      {"huge rate saturates the frame count",
       RiffBuilder()
           .Chunk("fmt ", FmtBytes({1, 1, 0xFFFFFFFFu, 16, 1}))
           .Chunk("data", data)
           .Build(),
       kWaveOk, 0xFFFFFFFFu, 1001},
  };
}

TEST_F(WaveFileTest, OpenStatusOfHandMadeFiles) {
  for (const OpenCase& c : OpenCases()) {
    SCOPED_TRACE(c.name);
    CWaveFile wave(Write("case.wav", c.bytes));
    // An ASSERT, because the checks below depend on which way the open went.
    ASSERT_EQ(wave.GetStatus(), c.status);
    if (c.status == kWaveOk) {
      EXPECT_EQ(wave.GetFrameCount(), c.frames);
      EXPECT_EQ(wave.GetDataLength(), c.data_length);
      EXPECT_FALSE(wave.GetFileName().empty());
    } else {
      ExpectNoFormat(wave);
    }
  }
}

TEST_F(WaveFileTest, FileThatCannotBeOpened) {
  // A missing file and a directory must fail in the same way.
  for (const std::string& path : {dir_.File("missing.wav"), dir_.path()}) {
    SCOPED_TRACE(path);
    CWaveFile wave(path);
    EXPECT_EQ(wave.GetStatus(), kWaveOpenError);
    ExpectNoFormat(wave);
    // `remaining` is given, since the data length of a failed open is 0. ReadChunk therefore has
    // bytes to ask for and still fails on the first call.
    const Stream stream = ReadAll(wave, 1, 64, 100);
    EXPECT_EQ(stream.statuses, std::vector<int32_t>{kWaveOpenError});
  }
}

TEST_F(WaveFileTest, FormatBytesAreKeptAndZeroPadded) {
  const struct {
    size_t size;
    size_t kept;
  } cases[] = {{16, 18}, {18, 18}, {22, 22}, {0, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    WaveFormat format = kPcm16Mono;
    format.size = c.size;
    Bytes fmt = c.size == 0 ? Bytes{} : FmtBytes(format);
    if (c.size > 18) fmt[18] = 0x5A;  // an extra byte is kept as stored
    const bool usable = c.size >= 16;
    CWaveFile wave(
        Write("fmt.wav", RiffBuilder().Chunk("fmt ", fmt).Chunk("data", Bytes(4)).Build()));
    ASSERT_EQ(wave.GetStatus(), usable ? kWaveOk : kWaveUnsupported);
    if (!usable) continue;
    const auto bytes = wave.GetFormatBytes();
    ASSERT_EQ(bytes.size(), c.kept);
    EXPECT_TRUE(std::equal(fmt.begin(), fmt.end(), bytes.begin()));
    EXPECT_EQ(DecodeFixed16(&bytes[16]), 0);  // extra size
    if (c.size > 18) {
      EXPECT_EQ(bytes[18], 0x5A);
    }
    EXPECT_EQ(wave.GetBitsPerSample(), 16);
  }
}

TEST_F(WaveFileTest, OnlyTheFirstFmtAndDataCount) {
  const Bytes first = wavtest::PatternBytes(100, 1);
  CWaveFile wave(Write("twice.wav", RiffBuilder()
                                        .Chunk("fmt ", FmtBytes(kPcm16Mono))
                                        .Chunk("data", first)
                                        .Chunk("fmt ", FmtBytes({1, 2, 8000, 8}))
                                        .Chunk("data", wavtest::PatternBytes(60, 2))
                                        .Build()));
  ASSERT_EQ(wave.GetStatus(), kWaveOk);
  EXPECT_EQ(wave.GetChannels(), 1);
  EXPECT_EQ(wave.GetSampleRate(), 22050u);
  EXPECT_EQ(wave.GetDataLength(), 100u);
  EXPECT_EQ(ReadAll(wave, 1, 4096).data, first);
}

TEST_F(WaveFileTest, SamplerChunksAreReadInTurn) {
  // A later chunk that declares a loop replaces the values; one without a loop keeps them.
  // A chunk that ends inside a field reads the missing bytes as 0.
  Bytes cut = SmplBytes(1, 0x04030201u, 0x08070605u);
  // dwStart lies at offset 44 and is stored low byte first, so the bytes 01 and 02 remain and read
  // as 0x0201. dwEnd at 48 is gone and reads as 0.
  cut.resize(46);  // two bytes of dwStart, none of dwEnd
  const struct {
    const char* name;
    std::vector<Bytes> chunks;
    uint32_t start, end;
  } cases[] = {
      {"later loop replaces", {SmplBytes(1, 3, 40), SmplBytes(1, 7, 9)}, 7, 9},
      {"later chunk without loop keeps", {SmplBytes(1, 3, 40), SmplBytes(0, 0, 0)}, 3, 40},
      {"chunk cut inside dwStart", {cut}, 0x0201u, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, since the number of sampler chunks differs.
    RiffBuilder builder;
    builder.Chunk("fmt ", FmtBytes(kPcm16Mono));
    for (const Bytes& smpl : c.chunks) builder.Chunk("smpl", smpl);
    CWaveFile wave(Write("smpl.wav", builder.Chunk("data", Bytes(8)).Build()));
    ASSERT_EQ(wave.GetStatus(), kWaveOk);
    EXPECT_EQ(wave.GetLoopStart(), c.start);
    EXPECT_EQ(wave.GetLoopEnd(), c.end);
  }
}

TEST_F(WaveFileTest, MissingDataChunkEndsTheStreamWith114) {
  CWaveFile wave(Write("nodata.wav", RiffBuilder().Chunk("fmt ", FmtBytes(kPcm16Mono)).Build()));
  ASSERT_EQ(wave.GetStatus(), kWaveOk);
  // Opening succeeds without a data chunk, so the lack of it shows only here. `remaining` is given
  // because the data length is 0.
  EXPECT_EQ(ReadAll(wave, 1, 4096, 10).statuses, std::vector<int32_t>{kWaveNotWave});
}

TEST_F(WaveFileTest, CloseReleasesEverything) {
  CWaveFile wave(Write("close.wav", RiffBuilder()
                                        .Chunk("fmt ", FmtBytes(kPcm16Mono))
                                        .Chunk("smpl", SmplBytes(1, 1, 2))
                                        .Chunk("data", Bytes(100))
                                        .Build()));
  ASSERT_EQ(wave.GetStatus(), kWaveOk);
  Bytes buffer(10);
  WaveReadRequest request;
  request.buffer = buffer.data();
  request.capacity = 10;
  request.remaining = 50;
  wave.ReadChunk(request);  // the stream is open now
  ASSERT_EQ(request.status, kWaveOk);
  wave.Close();
  ExpectNoFormat(wave);
  wave.ReadChunk(request);
  EXPECT_EQ(request.status, kWaveOpenError);
}

// --- More than two channels, wide and narrow samples.

TEST_F(WaveFileTest, TakesTheChosenChannelOfAnyFrameLayout) {
  const struct {
    const char* name;
    WaveFormat format;
    size_t sample_size;  // as the reader takes it
    std::vector<int16_t> channels;
  } cases[] = {
      {"4 channels, 16 bit", kPcm16Quad, 2, {1, 2, 3, 4}},
      {"3 channels, 8 bit", {1, 3, 22050, 8}, 1, {1, 2, 3}},
      {"stereo, 24 bit", kPcm24, 3, {1, 2}},
      {"stereo, 32 bit", {1, 2, 22050, 32}, 4, {1, 2}},
      {"stereo 4-bit ADPCM as bytes", {0x11, 2, 22050, 4, 11100, 2048}, 1, {1, 2}},
      {"stereo, 12 bit in two bytes", {1, 2, 22050, 12}, 2, {2}},
  };
  for (const auto& c : cases) {
    const size_t channels = c.format.channels;
    const size_t frame = channels * c.sample_size;
    const Bytes samples = wavtest::PatternBytes(frame * 3001, static_cast<uint32_t>(frame));
    const std::string path = Write("multi.wav", RiffBuilder()
                                                    .Chunk("fmt ", FmtBytes(c.format))
                                                    .Chunk("fact", FactBytes(3001))
                                                    .Chunk("data", samples)
                                                    .Build());
    for (int16_t channel : c.channels) {
      SCOPED_TRACE(::testing::Message() << c.name << ", channel " << channel);
      CWaveFile wave(path);
      ASSERT_EQ(wave.GetStatus(), kWaveOk);
      const Stream stream = ReadAll(wave, channel, 4096);
      EXPECT_FALSE(stream.overran);
      EXPECT_EQ(stream.statuses.back(), kWaveLastBlock);
      Bytes expected = ChannelOf(samples, channels, c.sample_size, static_cast<size_t>(channel));
      if (c.format.bits == 8) {
        for (uint8_t& b : expected) b = static_cast<uint8_t>(b + 0x80);
      }
      EXPECT_EQ(stream.data, expected);
      for (uint32_t size : stream.sizes) EXPECT_EQ(size % c.sample_size, 0u);
    }
  }
}

TEST_F(WaveFileTest, ChannelAboveTheCountIsTheLastChannel) {
  const Bytes samples = wavtest::PatternBytes(4 * 2 * 100, 5);
  CWaveFile wave(Write("quad.wav", RiffBuilder()
                                       .Chunk("fmt ", FmtBytes(kPcm16Quad))
                                       .Chunk("fact", FactBytes(100))
                                       .Chunk("data", samples)
                                       .Build()));
  ASSERT_EQ(wave.GetStatus(), kWaveOk);
  // Each channel has 200 bytes, so a capacity of 64 takes four calls: 64, 64, 64 and 8.
  const Stream stream = ReadAll(wave, 9, 64);
  EXPECT_EQ(stream.data, ChannelOf(samples, 4, 2, 4));
  EXPECT_EQ(stream.channel_after, 9);  // only 0 is rewritten
}

TEST_F(WaveFileTest, SmallCapacitiesAndFragments) {
  // Stereo 16-bit with a data length of 4 frames and 2 bytes: each channel's share is
  // 9 bytes, the last of them a fragment of a sample.
  const Bytes samples = wavtest::PatternBytes(18, 9);
  CWaveFile wave(Write(
      "odd.wav",
      RiffBuilder().Chunk("fmt ", FmtBytes({1, 2, 8000, 16})).Chunk("data", samples).Build()));
  ASSERT_EQ(wave.GetStatus(), kWaveOk);
  Stream stream = ReadAll(wave, 1, 3);  // whole samples only: 2 bytes a call
  EXPECT_EQ(stream.sizes, (std::vector<uint32_t>{2, 2, 2, 2, 1}));
  EXPECT_EQ(stream.statuses.back(), kWaveLastBlock);
  Bytes expected = ChannelOf(samples, 2, 2, 1);
  expected.push_back(0);  // the fragment is silence
  EXPECT_EQ(stream.data, expected);
  EXPECT_FALSE(stream.overran);

  // A capacity below one sample cannot take any.
  stream = ReadAll(wave, 1, 1);
  EXPECT_EQ(stream.statuses, std::vector<int32_t>{kWaveOpenError});
  EXPECT_FALSE(stream.overran);
}

TEST_F(WaveFileTest, CapacityZeroFailsInsteadOfDeliveringNothingForEver) {
  // The third case leaves less than one sample to deliver. The check for the capacity must come
  // into force there as well.
  const struct {
    const char* name;
    uint16_t channels;
    uint32_t remaining;
  } cases[] = {{"mono", 1, 100}, {"stereo", 2, 100}, {"stereo fragment", 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WaveFormat format = kPcm16Mono;
    format.channels = c.channels;
    CWaveFile wave(Write("zero.wav", wavtest::PcmWavBytes(format, Bytes(400))));
    ASSERT_EQ(wave.GetStatus(), kWaveOk);
    // If ReadChunk answered kWaveOk with 0 bytes, `remaining` would never shrink and a caller
    // would loop for ever. The limit of 3 calls lets the test fail in that case instead of
    // hanging.
    const Stream stream = ReadAll(wave, 1, 0, c.remaining, 3);
    EXPECT_EQ(stream.statuses, std::vector<int32_t>{kWaveOpenError});
    EXPECT_FALSE(stream.overran);
  }
}

TEST_F(WaveFileTest, AskingForMoreThanTheDataIsAShortRead) {
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    WaveFormat format = kPcm16Mono;
    format.channels = static_cast<uint16_t>(channels);
    CWaveFile wave(Write("short.wav", RiffBuilder()
                                          .Chunk("fmt ", FmtBytes(format))
                                          .Chunk("data", Bytes(400))
                                          .Chunk("LIST", Bytes(400))  // never read as data
                                          .Build()));
    ASSERT_EQ(wave.GetStatus(), kWaveOk);
    // The capacity of 4096 is more than the 400 bytes there are, and the huge `remaining` does not
    // lower the request. For stereo twice this number no longer fits into 32 bits, so a total
    // formed that way must not wrap into a small one that looks valid.
    const Stream stream = ReadAll(wave, 1, 4096, 0xFFFFFFF0u);
    EXPECT_EQ(stream.statuses, std::vector<int32_t>{kWaveOpenError});
  }
}

TEST(WaveFormatCheck, IsSupportedPcm) {
  const struct {
    WaveFormat format;
    bool supported;
  } cases[] = {
      {{1, 1, 22050, 8}, true},
      {{1, 2, 22050, 16}, true},
      {{1, 1, 22050, 16, std::nullopt, std::nullopt, 18}, true},
      {{2, 1, 22050, 16}, false},
      {{1, 3, 22050, 16}, false},
      {{1, 0, 22050, 16}, false},
      {{1, 1, 22050, 24}, false},
      {{1, 1, 22050, 12}, false},
      {{1, 1, 22050, 16, 0}, false},
  };
  for (const auto& c : cases) {
    const Bytes fmt = FmtBytes(c.format);
    EXPECT_EQ(CWaveFile::IsSupportedPcm(fmt.data(), fmt.size()), c.supported)
        << c.format.tag << "/" << c.format.channels << "/" << c.format.bits;
  }
  const Bytes fmt = FmtBytes(kPcm16Mono);
  EXPECT_FALSE(CWaveFile::IsSupportedPcm(fmt.data(), 15));  // bits per sample cut off
  EXPECT_FALSE(CWaveFile::IsSupportedPcm(nullptr, 16));
}

}  // namespace
}  // namespace sorcom
