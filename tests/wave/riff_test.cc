// RiffReader: chunk walking, form and chunk search, reads bounded by the chunk and the
// file, pad bytes, and declared sizes that lie about what follows.
#include "wave/riff.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/wav_fixtures.h"

namespace sorcom {
namespace {

using wavtest::Bytes;
using wavtest::RiffBuilder;

// gtest builds a fresh fixture for each test, so no test sees another's file or stream position.
// Within one test reader_ may be opened again on new bytes, and then it has to forget the previous
// file.
class RiffReaderTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.File(name);
    wavtest::WriteBytes(path, bytes);
    return path;
  }
  // Opens `bytes` as a file.
  void OpenBytes(const Bytes& bytes) { ASSERT_TRUE(reader_.Open(Write("f.riff", bytes))); }

  // Declared before reader_ and therefore destroyed after it: the reader goes away while the
  // directory object still exists.
  wavtest::TempDir dir_;
  RiffReader reader_;
};

TEST_F(RiffReaderTest, WalksSubchunksInOrderSkippingPadBytes) {
  const Bytes list = RiffBuilder("INFO").Chunk("INAM", {'a', 'b', 'c'}).Build();
  // A LIST chunk is a RIFF-shaped chunk: reuse the builder and rename it.
  Bytes list_chunk = list;
  // Only the four id bytes change. The size field stays right, because a LIST counts its form type
  // and subchunks just as a RIFF does: 4 + 8 + 3 + 1 pad byte = 16.
  list_chunk[0] = 'L', list_chunk[1] = 'I', list_chunk[2] = 'S', list_chunk[3] = 'T';
  OpenBytes(RiffBuilder("WAVE")
                .Chunk("odd ", {1, 2, 3})
                .Raw(list_chunk)
                .Chunk("data", {9, 8, 7, 6})
                .Build());

  RiffChunk riff;
  ASSERT_TRUE(reader_.Descend(nullptr, &riff));
  EXPECT_EQ(riff.id, kRiffChunkId);
  EXPECT_EQ(riff.form_type, FourCC("WAVE"));
  // The form type counts as chunk data, so the data starts at 8 while the position already stands
  // at 12, on the first subchunk.
  EXPECT_EQ(riff.data_offset, 8u);
  EXPECT_EQ(riff.End(), reader_.FileSize());
  EXPECT_EQ(reader_.Position(), 12u);

  RiffChunk odd;
  ASSERT_TRUE(reader_.Descend(&riff, &odd));
  EXPECT_EQ(odd.id, FourCC("odd "));
  EXPECT_EQ(odd.size, 3u);
  uint8_t bytes[8] = {};
  EXPECT_EQ(reader_.Read(odd, bytes, sizeof bytes), 3u);  // never past the chunk's end
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[2], 3);
  ASSERT_TRUE(reader_.Ascend(odd));
  EXPECT_EQ(reader_.Position(), 12u + 8 + 4);  // header, 3 bytes, pad byte

  RiffChunk info;
  ASSERT_TRUE(reader_.Descend(&riff, &info));
  EXPECT_EQ(info.id, kListChunkId);
  EXPECT_EQ(info.form_type, FourCC("INFO"));
  RiffChunk name;
  ASSERT_TRUE(reader_.Descend(&info, &name));
  EXPECT_EQ(name.id, FourCC("INAM"));
  ASSERT_TRUE(reader_.Ascend(name));
  // The "data" chunk comes right after the LIST in the file, so only the bound of the parent makes
  // this call fail.
  EXPECT_FALSE(reader_.Descend(&info, &name));  // nothing more inside the LIST
  ASSERT_TRUE(reader_.Ascend(info));

  RiffChunk data;
  ASSERT_TRUE(reader_.Descend(&riff, &data));
  EXPECT_EQ(data.id, FourCC("data"));
  EXPECT_EQ(reader_.Read(data, bytes, 4), 4u);
  EXPECT_EQ(bytes[0], 9);
  ASSERT_TRUE(reader_.Ascend(data));
  EXPECT_FALSE(reader_.Descend(&riff, &data));
}

TEST_F(RiffReaderTest, FindFormSkipsOtherChunksAndForms) {
  Bytes file = RiffBuilder("AVI ").Chunk("data", {1, 2}).Build();
  // 8 header bytes, 3 data bytes and 1 pad byte make 12. A walk that ignored the pad would look
  // for the next header one byte early and miss the WAVE form.
  const Bytes junk = {'J', 'U', 'N', 'K', 3, 0, 0, 0, 0, 0, 0, 0};  // odd size, padded
  const Bytes wave = RiffBuilder("WAVE").Chunk("fmt ", {5}).Chunk("data", {6, 7}).Build();
  file.insert(file.end(), junk.begin(), junk.end());
  const uint64_t wave_offset = file.size();
  file.insert(file.end(), wave.begin(), wave.end());
  OpenBytes(file);

  RiffChunk riff;
  ASSERT_TRUE(reader_.FindForm(FourCC("WAVE"), &riff));
  // The AVI form takes 12 + 8 + 2 = 22 bytes and the junk 12, so wave_offset is 34 and the data of
  // the form starts at 42.
  EXPECT_EQ(riff.data_offset, wave_offset + 8);

  RiffChunk data;
  ASSERT_TRUE(reader_.FindChunk(riff, FourCC("data"), &data));
  uint8_t bytes[2] = {};
  ASSERT_EQ(reader_.Read(data, bytes, 2), 2u);
  // Both forms hold a "data" chunk. The values 6 and 7 show that the one inside the WAVE form was
  // found, not the 1 and 2 of the AVI form.
  EXPECT_EQ(bytes[0], 6);
  EXPECT_EQ(bytes[1], 7);
}

TEST_F(RiffReaderTest, FindFormFailsOnFilesWithoutThatForm) {
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"shorter than a header", {'R', 'I', 'F', 'F', 4, 0}},
      {"RIFF without room for a form type", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A'}},
      {"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
      {"another form", RiffBuilder("AVI ").Chunk("data", {1}).Build()},
      {"size beyond the file", {'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xFF, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenBytes(c.bytes);
    RiffChunk riff;
    EXPECT_FALSE(reader_.FindForm(FourCC("WAVE"), &riff));
  }
}

TEST_F(RiffReaderTest, FindChunkStaysInsideTheParent) {
  // The RIFF size covers only the first chunk: the "data" chunk after it is outside.
  OpenBytes(RiffBuilder("WAVE").Chunk("fmt ", {1, 2}).Chunk("data", {3}).RiffSize(4 + 10).Build());
  RiffChunk riff;
  ASSERT_TRUE(reader_.FindForm(FourCC("WAVE"), &riff));
  RiffChunk chunk;
  EXPECT_FALSE(reader_.FindChunk(riff, FourCC("data"), &chunk));

  // A header that straddles the parent's end is not found either.
  OpenBytes(
      RiffBuilder("WAVE").Chunk("fmt ", {1, 2}).Chunk("data", {3}).RiffSize(4 + 10 + 4).Build());
  ASSERT_TRUE(reader_.FindForm(FourCC("WAVE"), &riff));
  ASSERT_TRUE(reader_.FindChunk(riff, FourCC("fmt "), &chunk));
  ASSERT_TRUE(reader_.Ascend(chunk));
  const uint64_t before = reader_.Position();
  EXPECT_FALSE(reader_.Descend(&riff, &chunk));
  EXPECT_EQ(reader_.Position(), before);
}

TEST_F(RiffReaderTest, SizePastTheFileGivesShortReadsAndEndsTheWalk) {
  // "data" declares 1000 bytes; only 6 follow.
  OpenBytes(RiffBuilder("WAVE")
                .Chunk("fmt ", {1, 2})
                .ChunkWithSize("data", 1000, {1, 2, 3, 4, 5, 6})
                .Build());
  RiffChunk riff;
  ASSERT_TRUE(reader_.FindForm(FourCC("WAVE"), &riff));
  RiffChunk data;
  ASSERT_TRUE(reader_.FindChunk(riff, FourCC("data"), &data));
  EXPECT_EQ(data.size, 1000u);  // as declared
  EXPECT_EQ(reader_.Available(data), 6u);

  uint8_t bytes[16] = {};
  EXPECT_EQ(reader_.Read(data, bytes, 4), 4u);
  EXPECT_EQ(reader_.Read(data, bytes, 16), 2u);  // what the file really has
  EXPECT_EQ(bytes[1], 6);
  EXPECT_EQ(reader_.Read(data, bytes, 16), 0u);

  EXPECT_FALSE(reader_.Ascend(data));
  RiffChunk next;
  EXPECT_FALSE(reader_.Descend(&riff, &next));
  EXPECT_FALSE(reader_.Descend(nullptr, &next));
}

TEST_F(RiffReaderTest, MaximalSizesDoNotWrapPositions) {
  OpenBytes(
      RiffBuilder("WAVE").ChunkWithSize("data", 0xFFFFFFFFu, {1, 2}).RiffSize(0xFFFFFFFFu).Build());
  RiffChunk riff;
  ASSERT_TRUE(reader_.FindForm(FourCC("WAVE"), &riff));
  RiffChunk data;
  ASSERT_TRUE(reader_.FindChunk(riff, FourCC("data"), &data));
  EXPECT_EQ(data.End(), 20u + 0xFFFFFFFFull);
  EXPECT_EQ(reader_.Available(data), 2u);
  EXPECT_FALSE(reader_.Ascend(data));
  EXPECT_GT(reader_.Position(), reader_.FileSize());
  EXPECT_FALSE(reader_.Descend(&riff, &data));
}

TEST_F(RiffReaderTest, OpenRefusesWhatIsNoReadableFile) {
  EXPECT_FALSE(reader_.Open(dir_.File("missing.wav")));
  EXPECT_FALSE(reader_.Open(dir_.path()));
  // A FIFO without a writer: refused at once rather than waited on.
  const std::string fifo = dir_.File("fifo.wav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(reader_.Open(fifo));
  EXPECT_FALSE(reader_.IsOpen());
  RiffChunk chunk;
  // A reader whose Open failed must refuse to walk.
  EXPECT_FALSE(reader_.Descend(nullptr, &chunk));
}

TEST_F(RiffReaderTest, ReadsSpanTheBuffer) {
  // More data than the stream buffer holds, read in odd pieces.
  const Bytes data = wavtest::PatternBytes(RiffReader::kBufferSize * 2 + 77);
  OpenBytes(RiffBuilder("WAVE").Chunk("data", data).Build());
  RiffChunk riff, chunk;
  ASSERT_TRUE(reader_.FindForm(FourCC("WAVE"), &riff));
  ASSERT_TRUE(reader_.FindChunk(riff, FourCC("data"), &chunk));
  Bytes got(data.size());
  size_t at = 0;
  while (at < got.size()) {
    // The last request asks for more than got has room for. Read stops at the chunk's end, which
    // is also the end of got, so nothing is written past it.
    const size_t n = reader_.Read(chunk, got.data() + at, 1000);
    // Without this check a read of 0 bytes would leave `at` unchanged and the loop would never
    // end.
    ASSERT_GT(n, 0u);
    at += n;
  }
  EXPECT_EQ(got, data);
}

}  // namespace
}  // namespace sorcom
