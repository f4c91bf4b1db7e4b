// Sample information: downloaded samples answer from their first sample record (aliases
// resolved), built-in numbers from the ROM tables, anything else 0; the file name is cut
// to the buffer and always terminated.
#include "sample/sample_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bank/bank.h"
#include "bank/sample_record.h"
#include "resources/rom_sample_tables.h"

namespace sorcom {
namespace {

class SampleInfoTest : public ::testing::Test {
 protected:
  void AddRecord(const std::string& file, uint16_t number, uint8_t bits, uint32_t rate,
                 uint32_t length) {
    SampleRecordFields fields;
    fields.number = number;
    fields.bits_per_sample = bits;
    fields.sample_rate = rate;
    fields.sample_length = length;
    ASSERT_TRUE(bank_.AppendSampleRecord(MakeSampleRecord(file, fields)));
  }

  LibraryValues values_;
  CBank bank_{&values_};
};

TEST_F(SampleInfoTest, AnswersFollowRecordsRomTablesAndAliases) {
  AddRecord("/snd/piano.wav", 400, 16, 44100, 16 * 1000);
  AddRecord("/snd/other.wav", 400, 8, 8000, 1);         // a later record of the same number
  ASSERT_TRUE(bank_.AddAlias(700, 400));                // alias of a downloaded sample
  ASSERT_TRUE(bank_.AddAlias(701, 13));                 // alias of a built-in sample
  AddRecord("/snd/drum.wav", 302, 16, 22050, 16 * 50);  // a built-in number replaced

  struct Case {
    int number;
    uint32_t rate;
    uint8_t bits;
    uint32_t size;
  };
  const Case cases[] = {
      {0, 31200, 8, 53187},    {1, 33600, 8, 58724},    {13, 16757, 8, 8993},
      {100, 24000, 8, 4224},   {329, 28914, 8, 6435},   {103, 0, 8, 0},  // no built-in sample
      {200, 0, 8, 0},                                                    // row not known
      {400, 44100, 16, 16000}, {700, 44100, 16, 16000}, {701, 16757, 8, 8993},
      {302, 22050, 16, 800},   {401, 0, 0, 0},          {330, 0, 0, 0},
      {-1, 0, 0, 0},           {5000, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(SampleRate(bank_, c.number), c.rate);
    EXPECT_EQ(SampleResolution(bank_, c.number), c.bits);
    EXPECT_EQ(SampleOriginalSize(bank_, c.number), c.size);
  }
}

TEST_F(SampleInfoTest, FileNameIsCutTerminatedAndZeroFilled) {
  AddRecord("C:\\SND\\grandpiano.wav", 400, 16, 44100, 1);  // 19 characters
  ASSERT_TRUE(bank_.AddAlias(700, 400));

  char buffer[32];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(SampleFileName(bank_, 700, buffer, 32), kResultOk);
  EXPECT_STREQ(buffer, "C:\\SND\\grandpiano.wav");
  for (size_t i = std::strlen(buffer); i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0) << i;

  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(SampleFileName(bank_, 400, buffer, 8), kResultOk);
  EXPECT_STREQ(buffer, "C:\\SND\\");  // 7 characters and the terminator
  EXPECT_EQ(buffer[8], 'x');          // nothing past the stated size

  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(SampleFileName(bank_, 400, buffer, 0), kResultOk);
  EXPECT_EQ(SampleFileName(bank_, 400, buffer, -3), kResultOk);
  EXPECT_EQ(buffer[0], 'x');

  EXPECT_EQ(SampleFileName(bank_, 400, nullptr, 8), kResultNullBuffer);
  EXPECT_EQ(SampleFileName(bank_, 0, buffer, 8), kResultNoSampleRecord);
  EXPECT_EQ(SampleFileName(bank_, 401, buffer, 8), kResultNoSampleRecord);
  EXPECT_EQ(buffer[0], 'x');
}

TEST(RomSampleTables, EmptyNumbersAreKnownAndTheRangeIsGuarded) {
  int with_sample = 0;
  for (int n = 0; n < kRomSampleCount; ++n) with_sample += HasRomSample(n) ? 1 : 0;
  EXPECT_EQ(with_sample, kRomSampleCount - 23);
  EXPECT_FALSE(HasRomSample(150));
  EXPECT_TRUE(HasRomSample(302));
  EXPECT_FALSE(HasRomSample(330));
  EXPECT_FALSE(HasRomSample(-1));
  EXPECT_EQ(RomSampleRate(330), 0u);
  EXPECT_EQ(RomSampleSize(-5), 0u);
}

}  // namespace
}  // namespace sorcom
