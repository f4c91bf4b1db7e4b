// CBank::AddSampleRecord: the record takes its bits, rate and length from the WAV file,
// zeros when the file cannot be read, and is not made for numbers outside the table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/sample_record.h"
#include "support/wav_fixtures.h"

namespace sorcom {
namespace {

using wavtest::Bytes;

// Each test gets a new bank, and its temp directory holds the WAV files whose paths go to
// AddSampleRecord; the stored block is then read back through a view. values_ stands before bank_
// because the bank is built with its address, and members are destroyed in reverse order.
class BankSampleRecordTest : public ::testing::Test {
 protected:
  SampleRecordView RecordAt(size_t i) const {
    return SampleRecordView{bank_.sample_records().BlockAt(i), bank_.sample_records().SizeAt(i)};
  }
  // The data size follows from the format: 100 mono frames of 16 bits give 100 * 1 * 2 = 200 zero
  // bytes, and 50 stereo frames of 8 bits give 50 * 2 * 1 = 100.
  std::string WriteWav(const char* name, uint16_t channels, uint32_t rate, uint16_t bits,
                       size_t frames) {
    std::string path = dir_.File(name);
    Bytes data(frames * channels * (bits / 8), 0);
    wavtest::WaveFormat format;
    format.channels = channels;
    format.rate = rate;
    format.bits = bits;
    wavtest::WriteBytes(path, wavtest::PcmWavBytes(format, data));
    return path;
  }

  wavtest::TempDir dir_;
  LibraryValues values_;
  CBank bank_{&values_};
};

TEST_F(BankSampleRecordTest, FieldsComeFromTheWavFile) {
  struct Case {
    const char* name;
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    size_t frames;
    uint8_t channel;
  };
  const Case cases[] = {
      {"mono16.wav", 1, 22050, 16, 100, 0},
      {"stereo8.wav", 2, 11025, 8, 50, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = WriteWav(c.name, c.channels, c.rate, c.bits, c.frames);
    bank_.AddSampleRecord(path, 400, c.channel);
    // New records go to the end of the list. Both cases use number 400, so the index of the last
    // one is needed to tell them apart.
    SampleRecordView r = RecordAt(bank_.NumSampleRecords() - 1u);
    EXPECT_TRUE(r.is_consistent());
    // The block takes 17 bytes besides the name.
    EXPECT_EQ(r.block_size(), path.size() + 17);
    EXPECT_EQ(r.number(), 400);
    EXPECT_EQ(r.bits_per_sample(), c.bits);
    EXPECT_EQ(r.channel(), c.channel);
    EXPECT_EQ(r.sample_rate(), c.rate);
    // The channel count does not enter: mono16 gives 100 * 16 = 1600 and stereo8 gives 50 * 8 =
    // 400.
    EXPECT_EQ(r.sample_length(), c.frames * c.bits);  // frame count x bits per sample
    EXPECT_EQ(r.file_name(), path);
  }
  EXPECT_EQ(bank_.NumSampleRecords(), 2);
  EXPECT_TRUE(bank_.IsSampleExternal(400));
}

TEST_F(BankSampleRecordTest, FileWrittenBySox) {
  std::string path = wavtest::MakeSoxWav(dir_.path(), "sine.wav", 16, 2, 44100, 441);
  bank_.AddSampleRecord(path, 512, 1);
  ASSERT_EQ(bank_.NumSampleRecords(), 1);
  EXPECT_EQ(RecordAt(0).sample_rate(), 44100u);
  // 441 * 16 = 7056.
  EXPECT_EQ(RecordAt(0).sample_length(), 441u * 16u);
}

TEST_F(BankSampleRecordTest, UnreadableFilesStillGiveARecordOfZeros) {
  std::string garbage = dir_.File("not_a_wave.wav");
  wavtest::WriteBytes(garbage, Bytes(64, 0x42));
  const std::string names[] = {dir_.File("missing.wav"), garbage};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    bank_.AddSampleRecord(name, 401, 1);
    SampleRecordView r = RecordAt(bank_.NumSampleRecords() - 1u);
    // Number, channel and name come from the arguments, so they survive a failed read.
    EXPECT_EQ(r.number(), 401);
    EXPECT_EQ(r.channel(), 1);
    EXPECT_EQ(r.bits_per_sample(), 0);
    EXPECT_EQ(r.sample_rate(), 0u);
    EXPECT_EQ(r.sample_length(), 0u);
    EXPECT_EQ(r.file_name(), name);
  }
  EXPECT_EQ(bank_.NumSampleRecords(), 2);
}

TEST_F(BankSampleRecordTest, NumbersOutsideTheTableAddNothing) {
  // x.wav is never written, so the number alone decides: 1023 is the last one accepted.
  for (int number : {-1, -2, 1024, 70000}) bank_.AddSampleRecord(dir_.File("x.wav"), number, 0);
  EXPECT_EQ(bank_.NumSampleRecords(), 0);
  bank_.AddSampleRecord(dir_.File("x.wav"), 1023, 0);
  EXPECT_EQ(bank_.NumSampleRecords(), 1);
}

TEST_F(BankSampleRecordTest, FullListAddsNothing) {
  std::vector<uint8_t> block = MakeSampleRecord("a.wav", {.number = 1});
  for (size_t i = 0; i < RecordList::kCapacity; ++i) ASSERT_TRUE(bank_.AppendSampleRecord(block));
  bank_.AddSampleRecord(dir_.File("x.wav"), 2, 0);
  EXPECT_EQ(bank_.NumSampleRecords(), RecordList::kCapacity);
  // With every place taken by number 1, the record for 2 is dropped.
  EXPECT_EQ(bank_.FindSampleRecord(2), -1);
}

TEST_F(BankSampleRecordTest, NameEndsAtItsFirstNul) {
  // The explicit length of 14 is needed to carry the NUL and the text after it into the string.
  bank_.AddSampleRecord(std::string("short.wav\0rest", 14), 5, 0);
  ASSERT_EQ(bank_.NumSampleRecords(), 1);
  EXPECT_EQ(RecordAt(0).file_name(), "short.wav");
  EXPECT_EQ(bank_.FindSampleRecordByFile("short.wav", 0), 0);
}

}  // namespace
}  // namespace sorcom
