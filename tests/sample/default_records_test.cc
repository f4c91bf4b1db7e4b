// The default keymap and program records byte for byte, and the drum table's edges.
#include "sample/default_records.h"

#include <gtest/gtest.h>

#include <vector>

#include "bank/item_record.h"

namespace sorcom {
namespace {

using Bytes = std::vector<uint8_t>;

// The expected 50 layer bytes for the given variant bytes and keymap.
Bytes Layer(uint8_t byte7, uint8_t byte34, uint16_t keymap) {
  Bytes l(50, 0);
  // Numbers are stored low byte first: keymap 131 becomes 0x83, 0x00 at offsets 10 and 11.
  l[2] = 0x7F, l[4] = 0x7F, l[7] = byte7, l[10] = keymap & 0xFF, l[11] = keymap >> 8;
  l[16] = 0xD0, l[17] = 0x0A, l[24] = 0x40, l[26] = 0xC0, l[27] = 0x04, l[30] = 0xC1;
  l[31] = 0x0A, l[32] = 0x11, l[34] = byte34, l[37] = 0x0D, l[40] = 0xE0, l[41] = 0x0A;
  l[42] = 0x1A, l[45] = 0x29;
  return l;
}

// The 22-byte head shared by the record kinds. A name of 16 characters or more fills its field
// with no terminator; a shorter one is padded with zeros.
Bytes Head(uint8_t kind, uint16_t number, uint16_t data_length, const char* name) {
  Bytes h(22, 0);
  h[0] = kind, h[2] = number & 0xFF, h[3] = number >> 8;
  h[4] = data_length & 0xFF, h[5] = data_length >> 8;
  for (size_t i = 0; name[i] != 0 && i < 16; ++i) h[6 + i] = static_cast<uint8_t>(name[i]);
  return h;
}

TEST(DefaultRecords, KeymapAndProgramsAreTheFixedLayouts) {
  Bytes keymap = Head(1, 131, 6, "Piano.WAV");
  // The last two bytes are sample 330, or 0x014A, low byte first. The expected name has lost the
  // directory, here split by backslashes and below by slashes.
  keymap.insert(keymap.end(), {0, 127, 127, 0, 0x4A, 0x01});
  EXPECT_EQ(MakeDefaultKeymapRecord(131, 330, "C:\\SND\\Piano.WAV"), keymap);

  // The data length is 6 bytes before the layer plus 50 for the layer. The two-channel record has
  // 8 + 2 * 50 = 108.
  Bytes mono = Head(3, 10, 56, "Piano.WAV");
  mono.insert(mono.end(), {0, 0, 1, 0, 6, 0});
  const Bytes mono_layer = Layer(0x2F, 0x60, 131);
  mono.insert(mono.end(), mono_layer.begin(), mono_layer.end());
  EXPECT_EQ(MakeDefaultProgramRecord(10, 131, "/snd/Piano.WAV"), mono);
  // The extra parentheses keep the preprocessor from taking the comma inside the braces as a macro
  // argument separator.
  EXPECT_EQ((ItemRecordView{mono.data(), mono.size()}.layer_keymap(0)), 131);

  Bytes stereo = Head(3, 10, 108, "a_very_long_file");
  stereo.insert(stereo.end(), {0, 0, 2, 0, 8, 0, 0x3A, 0});
  // The two layers differ only in byte 7 and in their keymap.
  const Bytes left = Layer(0x20, 0x75, 140), right = Layer(0x3F, 0x75, 141);
  stereo.insert(stereo.end(), left.begin(), left.end());
  stereo.insert(stereo.end(), right.begin(), right.end());
  const Bytes built = MakeDefaultStereoProgramRecord(10, 140, 141, "a_very_long_file_name.wav");
  EXPECT_EQ(built, stereo);
  EXPECT_EQ(built.size(), kDefaultStereoProgramSize);
  EXPECT_EQ((ItemRecordView{built.data(), built.size()}.layer_keymap(1)), 141);
}

TEST(DefaultRecords, DrumTable) {
  const struct {
    int note, first, second;
  } cases[] = {{-1, -1, -1},  {0, -1, -1},   {26, -1, -1},  {27, 164, -1},  {34, 316, 78},
               {35, 302, -1}, {72, 196, -1}, {86, 191, -1}, {87, 233, 171}, {88, -1, -1},
               {127, -1, -1}, {128, -1, -1}, {300, -1, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(DrumSampleNumber(c.note), c.first);
    EXPECT_EQ(DrumSecondSampleNumber(c.note), c.second);
  }
}

}  // namespace
}  // namespace sorcom
