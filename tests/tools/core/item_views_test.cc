// Views of item records: fields read only where the record holds them, keymap entries as
// the keys they cover, sample headers decoded.
#include "item_views.h"

#include <gtest/gtest.h>

#include "bank/item_record.h"
#include "readable_name.h"

namespace sorcom_tool::core {
namespace {

Bytes Record(uint8_t kind, uint16_t number, const std::string& name, const Bytes& data) {
  return sorcom::MakeItemRecord(kind, number, name, data);
}

// A keymap spanning `low`-`high` whose entries end at the given keys and play the given
// headers.
Bytes Keymap(uint8_t low, uint8_t high, std::vector<std::pair<uint8_t, uint16_t>> entries) {
  Bytes data{low, high};
  for (const auto& [top, header] : entries) {
    data.insert(data.end(),
                {top, 0, static_cast<uint8_t>(header & 0xFF), static_cast<uint8_t>(header >> 8)});
  }
  return Record(1, 130, "map", data);
}

TEST(CoreItemViews, KeymapEntriesCoverTheKeysAboveTheEntryBefore) {
  const struct {
    const char* what;
    Bytes record;
    std::vector<std::tuple<int, int, unsigned>> entries;  // low, high, header
  } cases[] = {
      {"one entry over every key", Keymap(0, 127, {{127, 330}}), {{0, 127, 330}}},
      {"a split at middle C",
       Keymap(0, 127, {{59, 330}, {127, 331}}),
       {{0, 59, 330}, {60, 127, 331}}},
      {"the keymap's own span cuts the entries",
       Keymap(36, 96, {{47, 1}, {120, 2}}),
       {{36, 47, 1}, {48, 96, 2}}},
      {"an entry below the one before covers no key",
       Keymap(0, 127, {{70, 5}, {40, 6}, {127, 7}}),
       {{0, 70, 5}, {71, 40, 6}, {71, 127, 7}}},
      {"a cut entry is left out",
       [] {
         Bytes k = Keymap(0, 127, {{59, 330}, {127, 331}});
         k.resize(k.size() - 2);
         return k;
       }(),
       {{0, 59, 330}}},
  };
  for (const auto& c : cases) {
    const KeymapView k = ReadKeymap(c.record);
    std::vector<std::tuple<int, int, unsigned>> got;
    for (const KeymapEntry& e : k.entries) got.emplace_back(e.low, e.high, e.header);
    EXPECT_EQ(got, c.entries) << c.what;
    EXPECT_EQ(KeymapHeaders(c.record).size(), c.entries.size()) << c.what;
  }
}

TEST(CoreItemViews, ShortRecordsGiveFewerFieldsNeverMore) {
  // A program of one layer at data offset 8 playing keymap 130.
  Bytes program_data(20, 0);
  program_data[2] = 1;
  program_data[4] = 8;
  program_data[18] = 130;
  const Bytes program = Record(3, 5, "prog", program_data);
  ASSERT_TRUE(ReadProgramLayers(program));
  EXPECT_EQ(ReadProgramLayers(program)->keymaps, std::vector<unsigned>{130});
  Bytes cut = program;
  cut.resize(39);  // the layer's keymap number is gone
  ASSERT_TRUE(ReadProgramLayers(cut));
  EXPECT_EQ(ReadProgramLayers(cut)->layers, 1u);
  EXPECT_TRUE(ReadProgramLayers(cut)->keymaps.empty());
  EXPECT_FALSE(ReadProgramLayers(Bytes(program.begin(), program.begin() + 24)));
  EXPECT_FALSE(ReadItemHeader(Bytes(21, 0)));
  EXPECT_EQ(RecordName(Bytes(10, 'x')), "");

  // A 16-bit sample header of 8820 frames, not looped, pitch 24 at 22050 Hz: root key 60.
  Bytes header_data(24, 0);
  header_data[4] = 0xE8;  // end 17640 (bytes 26-29 of the record)
  header_data[5] = 0x44;
  header_data[8] = 0xE8;  // loop start 17640
  header_data[9] = 0x44;
  header_data[13] = 6;  // 16-bit
  header_data[15] = 24;
  const Bytes header = Record(2, 330, "pluck", header_data);
  const auto f = ReadSampleHeader(header);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->sixteen);
  EXPECT_EQ(f->LoopEndFrame(), 8820u);
  EXPECT_FALSE(f->Looped());
  ASSERT_TRUE(f->pitch);
  EXPECT_EQ(RootKey(*f->pitch, 22050), 60);
  EXPECT_EQ(RootKey(*f->pitch, 0), std::nullopt);
  const auto shorter = ReadSampleHeader(Bytes(header.begin(), header.begin() + 36));
  ASSERT_TRUE(shorter);
  EXPECT_FALSE(shorter->pitch);
  EXPECT_FALSE(ReadSampleHeader(Bytes(header.begin(), header.begin() + 35)));
}

TEST(CoreReadableName, ConvertedFilesKeepTheirSourcesName) {
  const struct {
    const char* source;
    const char* stored;
  } cases[] = {
      {"/home/a/tone24.flac", "tone24.wav"},
      {"Fl\xc3\xbbte douce.aiff", "Fl\xc3\xbbte douce.wav"},
      {"C:\\SND\\no extension", "no extension.wav"},
      {"archive.tar.gz", "archive.tar.wav"},
      {".aiff", "aiff.wav"},
      {"/", "upload.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadableName(c.source, ".wav"), c.stored) << c.source;
}

}  // namespace
}  // namespace sorcom_tool::core
