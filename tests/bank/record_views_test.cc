// Record view types: fields at their offsets, and no read or write outside the block.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bank/alias_record.h"
#include "bank/item_record.h"
#include "bank/names_entry.h"
#include "bank/sample_record.h"

namespace sorcom {
namespace {

// A program with two layers at data offsets 6 and 22, playing keymaps 140 and 0x0203.
std::vector<uint8_t> TwoLayerProgram() {
  // The data area is 6 + 2 * 16 = 38 bytes, so with the 22-byte header the record is 60 bytes
  // long. Layer 0 fills record offsets 28 to 43 and layer 1 fills 44 to 59, up to the last byte.
  std::vector<uint8_t> data(6 + 2 * kProgramLayerSize, 0);
  std::vector<uint8_t> record = MakeItemRecord(kItemKindProgram, 7, "Grand", data);
  ItemRecordWriter w{record.data(), record.size()};
  EXPECT_TRUE(w.set_layer_count(2));
  // Offsets go in before the keymaps, because a keymap write finds its layer through the stored
  // offset. Set the other way round, the keymap words would land wherever the old offset pointed.
  EXPECT_TRUE(w.set_layer_offset(0, 6));
  EXPECT_TRUE(w.set_layer_offset(1, 6 + kProgramLayerSize));
  EXPECT_TRUE(w.set_layer_keymap(0, 140));
  EXPECT_TRUE(w.set_layer_keymap(1, 0x0203));
  return record;
}

TEST(BankItemRecordView, HeaderFieldsAtTheirOffsets) {
  const uint8_t data[] = {3,   9, 0x34, 0x12, 2, 0, 'P', 'i', 'a', 'n', 'o',  0,
                          'x', 0, 0,    0,    0, 0, 0,   0,   0,   0,   0xAA, 0xBB};
  ItemRecordView v{data, sizeof data};
  EXPECT_EQ(v.kind(), 3);
  EXPECT_EQ(v.reserved(), 9);
  EXPECT_EQ(v.number(), 0x1234);
  EXPECT_EQ(v.data_length(), 2);
  EXPECT_EQ(v.block_size(), 24u);
  EXPECT_TRUE(v.is_complete());
  EXPECT_EQ(v.name_text(), "Piano");
  ASSERT_TRUE(v.name());
  EXPECT_EQ((*v.name())[6], 'x');  // the name field is the 16 bytes as stored
}

TEST(BankItemRecordView, NameWithoutTerminatorIsSixteenCharacters) {
  // 19 letters go in and the field keeps the first 16. No room is left for a NUL, so reading the
  // name has to stop at the end of the field and not run on into the data.
  std::vector<uint8_t> record = MakeItemRecord(kItemKindKeymap, 1, "ABCDEFGHIJKLMNOPQRS", {});
  EXPECT_EQ(ItemRecordView(record.data(), record.size()).name_text(), "ABCDEFGHIJKLMNOP");
}

TEST(BankItemRecordView, TruncatedBlocksAnswerOnlyWhatLiesInside) {
  std::vector<uint8_t> full = TwoLayerProgram();
  struct Case {
    size_t size;
    // Each flag says whether that reader gives a value at this block size.
    bool kind, number, data_length, name, layer_count, layer0, complete;
  };
  // Sizes sit on both sides of a field's end. The number takes bytes 2-3, so 3 bytes are too few
  // and 4 are enough; the name takes bytes 6-21, so it appears at 22 and not at 21.
  const Case cases[] = {
      {0, false, false, false, false, false, false, false},
      {1, true, false, false, false, false, false, false},
      {3, true, false, false, false, false, false, false},
      {4, true, true, false, false, false, false, false},
      {21, true, true, true, false, false, false, false},
      {22, true, true, true, true, false, false, false},
      {25, true, true, true, true, true, false, false},
      // layer 0 starts at record offset 28 and is 16 bytes long; a layer is used only when
      // all of it is inside the block, not as soon as its keymap word (38-39) is
      {40, true, true, true, true, true, false, false},
      {43, true, true, true, true, true, false, false},
      {44, true, true, true, true, true, true, false},
      {full.size(), true, true, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // The view gets the full record's memory but a smaller size, so a reader that ignored the size
    // would still find good values and fail the comparison.
    ItemRecordView v{full.data(), c.size};
    EXPECT_EQ(v.kind().has_value(), c.kind);
    EXPECT_EQ(v.number().has_value(), c.number);
    EXPECT_EQ(v.data_length().has_value(), c.data_length);
    EXPECT_EQ(v.name().has_value(), c.name);
    EXPECT_EQ(v.layer_count().has_value(), c.layer_count);
    EXPECT_EQ(v.layer_keymap(0).has_value(), c.layer0);
    // The data length says 38, so nothing shorter than 22 + 38 = 60 bytes is complete, even where
    // both the header and layer 0 can be read.
    EXPECT_EQ(v.is_complete(), c.complete);
  }
}

TEST(BankItemRecordView, NullBlockReadsNothing) {
  // The null pointer outweighs the stated size: 100 bytes would otherwise have room for (100 - 24)
  // / 4 = 19 keymap entries.
  ItemRecordView v{nullptr, 100};
  EXPECT_FALSE(v.kind());
  EXPECT_FALSE(v.name());
  EXPECT_FALSE(v.is_complete());
  EXPECT_EQ(v.block_entry_count(), 0u);
}

TEST(BankItemRecordView, ProgramLayers) {
  std::vector<uint8_t> record = TwoLayerProgram();
  ItemRecordView v{record.data(), record.size()};
  EXPECT_EQ(v.layer_count(), 2);
  // Stored layer offsets count from the start of the data, and positions from the start of the
  // record: 22 + 6 = 28.
  EXPECT_EQ(v.layer_position(0), 28u);
  EXPECT_EQ(v.layer_keymap(0), 140);
  EXPECT_EQ(v.layer_keymap(1), 0x0203);
  EXPECT_EQ(record[28 + 10], 140);  // keymap word at layer offset 10
  EXPECT_FALSE(v.layer_keymap(2));  // beyond the layer count
}

TEST(BankItemRecordView, LayerOffsetPointingPastTheBlockIsRefused) {
  std::vector<uint8_t> record = TwoLayerProgram();
  ItemRecordWriter w{record.data(), record.size()};
  // Storing the offset succeeds because its own field lies inside the block; where it points is
  // checked when it is used. 22 + 0xFFF0 is 65542, far past the 60 bytes. Kept in 16 bits the sum
  // would wrap to 6 and look valid.
  ASSERT_TRUE(w.set_layer_offset(1, 0xFFF0));
  ItemRecordView v{record.data(), record.size()};
  // The raw offset stays readable, while the position and the keymap derived from it have no
  // value, and a write through it is refused too.
  EXPECT_EQ(v.layer_offset(1), 0xFFF0);
  EXPECT_FALSE(v.layer_position(1));
  EXPECT_FALSE(v.layer_keymap(1));
  EXPECT_FALSE(w.set_layer_keymap(1, 5));
}

TEST(BankItemRecordView, KeymapEntries) {
  // Two bytes come before the entries, so entry k starts at record offset 24 + 4k and its sample
  // number is at 26 + 4k. Three entries make 22 + 14 = 36 bytes.
  std::vector<uint8_t> data(2 + 3 * kKeymapEntrySize, 0);
  std::vector<uint8_t> record = MakeItemRecord(kItemKindKeymap, 140, "Map", data);
  ItemRecordWriter w{record.data(), record.size()};
  EXPECT_TRUE(w.set_entry_sample(0, 400));
  EXPECT_TRUE(w.set_entry_sample(2, 0x0901));
  EXPECT_FALSE(w.set_entry_sample(3, 1));  // record offset 38 is past the 36-byte block
  ItemRecordView v{record.data(), record.size()};
  EXPECT_EQ(v.entry_sample(0), 400);
  // 400 is 0x0190, so the low byte 0x90 comes first, at offset 26.
  EXPECT_EQ(record[26], 400 & 0xFF);
  // An entry never written still has a value, 0, which differs from the missing value of an entry
  // outside the block.
  EXPECT_EQ(v.entry_sample(1), 0);
  EXPECT_EQ(v.entry_sample(2), 0x0901);
  EXPECT_FALSE(v.entry_sample(3));
  // Multiplying this index by 4 wraps round: 26 + 4 * SIZE_MAX comes out as 22, which is inside
  // the block. The range check must therefore not rely on the wrapped offset.
  EXPECT_FALSE(v.entry_sample(SIZE_MAX));
  EXPECT_EQ(v.usage_entry_count(), 3u);
  EXPECT_EQ(v.block_entry_count(), 3u);
}

TEST(BankItemRecordView, UsageEntryCountFollowsTheDataLength) {
  struct Case {
    uint16_t data_length;
    size_t entries;
  };
  // The count is (length - 2) / 4 rounded down and capped at 127: 9 gives 7 / 4 = 1, and 2000
  // gives 499, cut to 127. Lengths 0 and 1 must give 0 and not wrap below zero.
  const Case cases[] = {{0, 0}, {1, 0}, {2, 0}, {5, 0}, {6, 1}, {9, 1}, {510, 127}, {2000, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data_length);
    // Just the header is in memory, so the count can come from the data length field alone and not
    // from entries that are present.
    uint8_t header[kItemHeaderSize] = {kItemKindKeymap};
    ItemRecordWriter{header, sizeof header}.set_data_length(c.data_length);
    EXPECT_EQ(ItemRecordView(header, sizeof header).usage_entry_count(), c.entries);
  }
}

TEST(BankItemRecordView, BlockEntryCountCountsPartialEntries) {
  std::vector<uint8_t> block(40, 0);
  // This count goes by the block size and rounds up: 29 bytes leave 5 after offset 24, which makes
  // one whole entry and a started one, so 2. The block is all zeros, so its data length of 0 plays
  // no part.
  const std::pair<size_t, size_t> cases[] = {{22, 0}, {24, 0}, {25, 1}, {28, 1}, {29, 2}, {40, 4}};
  for (auto [size, entries] : cases) {
    SCOPED_TRACE(size);
    ItemRecordView v{block.data(), size};
    EXPECT_EQ(v.block_entry_count(), entries);
    // With no entries, entries - 1 would wrap to the largest size_t. Otherwise the last counted
    // entry is readable only if it is whole: at 29 bytes entry 1 would need 32.
    if (entries > 0) {
      EXPECT_EQ(v.entry_sample(entries - 1).has_value(), size >= 24 + 4 * entries);
    }
  }
}

TEST(BankItemRecordWriter, RefusesFieldsOutsideTheBlock) {
  std::vector<uint8_t> block(5, 0xEE);
  ItemRecordWriter w{block.data(), block.size()};
  EXPECT_TRUE(w.set_kind(2));
  EXPECT_TRUE(w.set_number(0x0102));
  EXPECT_FALSE(w.set_data_length(1));  // offsets 4-5, one byte short
  EXPECT_FALSE(w.set_name("x"));
  EXPECT_FALSE(w.set_layer_count(1));
  // The reserved byte 1 keeps its filler, and so does byte 4: a refused data length does not write
  // the half that would have fitted.
  EXPECT_EQ(block, (std::vector<uint8_t>{2, 0xEE, 2, 1, 0xEE}));
}

TEST(BankItemRecordWriter, MakeItemRecordLaysOutHeaderAndData) {
  const uint8_t data[] = {1, 2, 3};
  std::vector<uint8_t> record = MakeItemRecord(kItemKindSampleHeader, 0x0304, "Hi", data);
  std::vector<uint8_t> expected = {2, 0, 4, 3, 3, 0, 'H', 'i'};
  // Zeros fill the rest of the 16-byte name field, so the data starts at offset 22 however short
  // the name is.
  expected.resize(22, 0);
  expected.insert(expected.end(), {1, 2, 3});
  EXPECT_EQ(record, expected);
  // 65536 bytes is one more than the 16-bit data length can state, so the result is an empty
  // vector and not a record with a cut length.
  EXPECT_TRUE(MakeItemRecord(kItemKindProgram, 0, "", std::vector<uint8_t>(0x10000)).empty());
}

TEST(BankSampleRecord, MakeAndRead) {
  SampleRecordFields f{.number = 0x0190,
                       .bits_per_sample = 16,
                       .channel = 2,
                       .sample_rate = 22050,
                       .sample_length = 0x01020304};
  std::vector<uint8_t> record = MakeSampleRecord("C:\\SND\\piano.wav", f);
  ASSERT_EQ(record.size(), 16u + 17u);
  std::vector<uint8_t> head(record.begin(), record.begin() + 16);
  EXPECT_EQ(head,
            (std::vector<uint8_t>{33, 0, 0, 0, 0x90, 0x01, 16, 2, 0x22, 0x56, 0, 0, 4, 3, 2, 1}));
  EXPECT_EQ(record.back(), 0);
  SampleRecordView v{record.data(), record.size()};
  EXPECT_TRUE(v.is_consistent());
  EXPECT_EQ(v.block_size(), 33u);
  EXPECT_EQ(v.number(), 0x0190);
  EXPECT_EQ(v.bits_per_sample(), 16);
  EXPECT_EQ(v.channel(), 2);
  EXPECT_EQ(v.sample_rate(), 22050u);
  EXPECT_EQ(v.sample_length(), 0x01020304u);
  EXPECT_EQ(v.file_name(), "C:\\SND\\piano.wav");
}

TEST(BankSampleRecord, NameStopsAtItsFirstNul) {
  // The explicit length 10 keeps the NUL and the text after it in the string; built from the
  // literal alone, it would already end at the NUL and test nothing.
  std::vector<uint8_t> record = MakeSampleRecord(std::string("a.wav\0junk", 10), {});
  EXPECT_EQ(record.size(), 5u + 17u);
  EXPECT_EQ(SampleRecordView(record.data(), record.size()).file_name(), "a.wav");
}

TEST(BankSampleRecord, ShortOrUnterminatedBlocks) {
  std::vector<uint8_t> record = MakeSampleRecord("x.wav", {.number = 3});
  SampleRecordView cut{record.data(), record.size() - 1};  // terminator cut off
  EXPECT_FALSE(cut.file_name());
  EXPECT_FALSE(cut.is_consistent());  // size field says 22, block is 21
  // Five bytes hold the four-byte size field and only the first half of the number.
  SampleRecordView tiny{record.data(), 5};
  EXPECT_TRUE(tiny.block_size());
  EXPECT_FALSE(tiny.number());
  EXPECT_FALSE(tiny.sample_length());
  EXPECT_FALSE(tiny.file_name());
  // A name as long as the whole record limit leaves no room for the 17 other bytes, so no record
  // is made.
  EXPECT_TRUE(MakeSampleRecord(std::string(kSampleRecordMaxSize, 'a'), {}).empty());
}

TEST(BankAliasRecord, MakeAndRead) {
  AliasRecord r = MakeAliasRecord(700, 0x0265);
  // 700 is 0x02BC, stored as 0xBC, 0x02. The alias is at bytes 2-3 and the target at 4-5, so a
  // 5-byte block still gives the alias but has just half of the target.
  EXPECT_EQ(r, (AliasRecord{5, 0, 0xBC, 0x02, 0x65, 0x02}));
  AliasRecordView v{r.data(), r.size()};
  EXPECT_EQ(v.kind(), 5);
  EXPECT_EQ(v.alias(), 700);
  EXPECT_EQ(v.target(), 0x0265);
  AliasRecordView cut{r.data(), 5};
  EXPECT_EQ(cut.alias(), 700);
  EXPECT_FALSE(cut.target());
}

TEST(BankNamesEntry, WritesEighteenBytesOnlyWhenTheyFit) {
  // Two bytes more than an entry needs, all filler, so that a write past the 18 bytes would show.
  std::vector<uint8_t> out(20, 0xEE);
  const uint8_t name[] = {'a', 'b'};
  EXPECT_FALSE(EncodeNamesEntry(out.data(), 17, 1, name));
  EXPECT_EQ(out, std::vector<uint8_t>(20, 0xEE));
  EXPECT_TRUE(EncodeNamesEntry(out.data(), 18, 0x0201, name));
  std::vector<uint8_t> expected = {1, 2, 'a', 'b'};
  expected.resize(18, 0);
  // The name is padded with zeros up to byte 18, and the last two bytes must still be filler.
  expected.resize(20, 0xEE);
  EXPECT_EQ(out, expected);
  NamesEntryView v{out.data(), 18};
  EXPECT_EQ(v.number(), 0x0201);
  ASSERT_TRUE(v.name());
  EXPECT_EQ((*v.name())[1], 'b');
  EXPECT_FALSE(NamesEntryView(out.data(), 17).name());
}

}  // namespace
}  // namespace sorcom
