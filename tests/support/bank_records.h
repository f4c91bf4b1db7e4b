// Item records for bank tests: sample headers, keymaps whose entries play given sample
// headers, and programs whose layers play given keymaps, in the synth's byte format.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bank/item_record.h"

namespace sorcom::testing {

using RecordBytes = std::vector<uint8_t>;

// A 46-byte sample header whose 24 data bytes are all `fill`.
inline RecordBytes HeaderRecord(uint16_t number, const std::string& name, uint8_t fill = 0) {
  return MakeItemRecord(kItemKindSampleHeader, number, name, RecordBytes(24, fill));
}

inline RecordBytes KeymapRecord(uint16_t number, const std::vector<uint16_t>& samples) {
  RecordBytes data = {0, 127};
  for (uint16_t h : samples) {
    data.insert(data.end(), {127, 0, static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8)});
  }
  return MakeItemRecord(kItemKindKeymap, number, "km", data);
}

// Layers of 16 bytes after the layer table, each naming its keymap at its offset 10.
inline RecordBytes ProgramRecord(uint16_t number, const std::vector<uint16_t>& keymaps) {
  const size_t count = keymaps.size();
  RecordBytes data(4 + 2 * count + 16 * count, 0);
  data[2] = static_cast<uint8_t>(count);
  for (size_t i = 0; i < count; ++i) {
    const uint16_t offset = static_cast<uint16_t>(4 + 2 * count + 16 * i);
    data[4 + 2 * i] = static_cast<uint8_t>(offset);
    data[5 + 2 * i] = static_cast<uint8_t>(offset >> 8);
    data[offset + 10] = static_cast<uint8_t>(keymaps[i]);
    data[offset + 11] = static_cast<uint8_t>(keymaps[i] >> 8);
  }
  return MakeItemRecord(kItemKindProgram, number, "prog", data);
}

}  // namespace sorcom::testing
