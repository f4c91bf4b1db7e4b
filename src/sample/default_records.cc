// Default keymap and program records, and the drum table.
#include "sample/default_records.h"

#include <array>

#include "bank/item_record.h"
#include "platform/files/paths.h"

namespace sorcom {
namespace {

// Lays out keymap and program records byte by byte and looks up drum samples in a fixed table.
// Each maker starts from a zero-filled record and writes only what must differ; programs get their
// layers from WriteLayer. Positions used in the code count from the start of the record, while the
// layer offsets stored in a program count from the data after the 22-byte item header.
constexpr size_t kLayerSize = 50;

// The bytes of a default layer, relative to its first byte; the keymap goes at 10-11.
void WriteLayer(std::vector<uint8_t>& record, size_t at, uint8_t byte7, uint8_t byte34,
                uint16_t keymap) {
  struct Fixed {
    uint8_t offset;
    uint8_t value;
  };
  constexpr Fixed kFixed[] = {{2, 0x7F},  {4, 0x7F},  {16, 0xD0}, {17, 0x0A}, {24, 0x40},
                              {26, 0xC0}, {27, 0x04}, {30, 0xC1}, {31, 0x0A}, {32, 0x11},
                              {37, 0x0D}, {40, 0xE0}, {41, 0x0A}, {42, 0x1A}, {45, 0x29}};
  // Offsets not listed keep what the record held, so the caller passes zeroed bytes, at least 46
  // of them from the layer's start.
  for (const Fixed& f : kFixed) record[at + f.offset] = f.value;
  record[at + 7] = byte7;
  record[at + 34] = byte34;
  // Low byte first: keymap 300 (0x012C) is stored as 0x2C, 0x01.
  record[at + 10] = static_cast<uint8_t>(keymap);
  record[at + 11] = static_cast<uint8_t>(keymap >> 8);
}

// The size covers the whole record and must not be below kItemHeaderSize, or the unsigned
// subtraction wraps. Directories are dropped before the name is cut, so they use up none of its
// characters.
std::vector<uint8_t> Record(uint8_t kind, uint16_t number, std::string_view name, size_t size) {
  return MakeItemRecord(kind, number, LastPathComponent(name).substr(0, kItemNameSize),
                        std::vector<uint8_t>(size - kItemHeaderSize, 0));
}

constexpr int kFirstDrumNote = 27;
// One entry per note from 27 to 87. Some notes share a number, such as 29 and 30 with 165, so
// replacing that sample changes both.
constexpr std::array<int16_t, 61> kDrumSamples = {
    164, 181, 165, 165, 315, 312, 313, 316, 302, 166, 167, 168, 169, 170, 309, 326,
    173, 327, 175, 172, 177, 179, 178, 303, 180, 181, 182, 183, 184, 185, 186, 187,
    188, 189, 190, 191, 304, 192, 193, 306, 307, 310, 194, 195, 196, 196, 197, 197,
    198, 308, 311, 305, 200, 201, 201, 202, 203, 204, 205, 191, 233};

}  // namespace

std::vector<uint8_t> MakeDefaultKeymapRecord(uint16_t keymap, uint16_t sample_header,
                                             std::string_view name) {
  std::vector<uint8_t> record = Record(kItemKindKeymap, keymap, name, kDefaultKeymapSize);
  record[23] = 127;
  record[24] = 127;
  record[26] = static_cast<uint8_t>(sample_header);
  record[27] = static_cast<uint8_t>(sample_header >> 8);
  return record;
}

std::vector<uint8_t> MakeDefaultProgramRecord(uint16_t program, uint16_t keymap,
                                              std::string_view name) {
  std::vector<uint8_t> record = Record(kItemKindProgram, program, name, kDefaultMonoProgramSize);
  record[24] = 1;  // one layer, at data offset 6
  record[26] = 6;
  // Header 22 plus data offset 6 gives 28, and the 50-byte layer ends exactly at the record's 78
  // bytes.
  WriteLayer(record, 28, 0x2F, 0x60, keymap);
  return record;
}

std::vector<uint8_t> MakeDefaultStereoProgramRecord(uint16_t program, uint16_t first_keymap,
                                                    uint16_t second_keymap, std::string_view name) {
  std::vector<uint8_t> record = Record(kItemKindProgram, program, name, kDefaultStereoProgramSize);
  record[24] = 2;  // two layers, at data offsets 8 and 58
  record[26] = 8;
  // 0x3A is 58: 22 + 58 = 80, which is where the second layer is written, ending at 130.
  record[28] = 0x3A;
  WriteLayer(record, 30, 0x20, 0x75, first_keymap);
  WriteLayer(record, 30 + kLayerSize, 0x3F, 0x75, second_keymap);
  return record;
}

int DrumSampleNumber(int note) {
  const int i = note - kFirstDrumNote;
  // Note 60 gives index 33 and sample 189; notes 26 and 88 give -1 and 61 and are turned away
  // before the lookup.
  if (i < 0 || i >= static_cast<int>(kDrumSamples.size())) return -1;
  return kDrumSamples[static_cast<size_t>(i)];
}

int DrumSecondSampleNumber(int note) {
  if (note == 34) return 78;
  if (note == 87) return 171;
  return -1;
}

}  // namespace sorcom
