// Item records for the tests: a record of any kind with patterned data, a keymap whose
// entries play given sample headers, and sample records for the external samples.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "base/coding.h"

namespace sorcom::testing {

// Kind, number and name as given; `data_length` data bytes of a pattern set by `seed`.
inline std::vector<uint8_t> ItemRecord(uint8_t kind, uint16_t number, size_t data_length,
                                       uint8_t seed = 1, const char* name = "item") {
  std::vector<uint8_t> data(data_length);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((seed + 7 * i) & 0x7F);
  return MakeItemRecord(kind, number, name, data);
}

// A keymap whose 4-byte entries (from record offset 24) play `samples` in order; its data
// length is 2 + 4 per entry, so the usage counts see exactly these entries.
inline std::vector<uint8_t> KeymapPlaying(uint16_t number,
                                          std::initializer_list<uint16_t> samples) {
  std::vector<uint8_t> data(2 + 4 * samples.size(), 0);
  size_t k = 0;
  for (uint16_t s : samples) EncodeFixed16(data.data() + 2 + 4 * k++ + 2, s);
  return MakeItemRecord(kItemKindKeymap, number, "keymap", data);
}

// A sample record of header `number` for a WAV file that need not exist.
inline std::vector<uint8_t> SampleRecordOf(uint16_t number,
                                           const std::string& file = "C:\\SND\\a.wav") {
  return MakeSampleRecord(file, {.number = number});
}

}  // namespace sorcom::testing
