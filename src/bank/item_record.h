// Item records: programs, keymaps and sample headers, kept in the synth's own byte format.
//
//   0  kind (1 keymap, 2 sample header, 3 program)   1  reserved (ignored in comparisons)
//   2  item number (u16)    4  data length (u16)     6  name, 16 bytes, maybe unterminated
//   22 item data; the block is data length + 22 bytes long.
//
// Program data: layer count at record offset 24, the offset of layer i (counted from
// record offset 22) at 26 + 2i; a layer is 16 bytes and names its keymap at its offset 10.
// Keymap data: 4-byte entries from record offset 24; entry k plays the sample header whose
// number is at 26 + 4k.
//
// ItemRecordView reads a block of known length; every accessor answers std::nullopt (or
// false) when its field does not lie wholly inside the block, because a record may come
// from a file, a caller or a synth and be shorter than its fields claim.
// ItemRecordWriter writes the same fields into a mutable block under the same checks, and
// MakeItemRecord builds a whole record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/coding.h"

namespace sorcom {

enum : uint8_t {
  kItemKindKeymap = 1,
  kItemKindSampleHeader = 2,
  kItemKindProgram = 3,
  kItemKindAlias = 5,
};

inline constexpr size_t kItemKindOffset = 0;
inline constexpr size_t kItemReservedOffset = 1;
inline constexpr size_t kItemNumberOffset = 2;
inline constexpr size_t kItemDataLengthOffset = 4;
inline constexpr size_t kItemNameOffset = 6;
inline constexpr size_t kItemNameSize = 16;
inline constexpr size_t kItemHeaderSize = 22;

inline constexpr size_t kProgramLayerCountOffset = 24;
inline constexpr size_t kProgramLayerTableOffset = 26;
inline constexpr size_t kProgramLayerSize = 16;
inline constexpr size_t kLayerKeymapOffset = 10;

inline constexpr size_t kKeymapEntriesOffset = 24;
inline constexpr size_t kKeymapEntrySize = 4;
inline constexpr size_t kKeymapEntrySampleOffset = 2;
inline constexpr size_t kKeymapMaxUsageEntries = 127;

struct ItemRecordView {
  const uint8_t* data = nullptr;
  size_t size = 0;

  std::optional<uint8_t> byte_at(size_t offset) const {
    uint8_t v;
    if (!ReadU8(data, size, offset, &v)) return std::nullopt;
    return v;
  }
  std::optional<uint16_t> word_at(size_t offset) const {
    uint16_t v;
    if (!ReadU16(data, size, offset, &v)) return std::nullopt;
    return v;
  }

  std::optional<uint8_t> kind() const { return byte_at(kItemKindOffset); }
  std::optional<uint8_t> reserved() const { return byte_at(kItemReservedOffset); }
  std::optional<uint16_t> number() const { return word_at(kItemNumberOffset); }
  std::optional<uint16_t> data_length() const { return word_at(kItemDataLengthOffset); }

  // The size the record says it has: data length + 22.
  std::optional<uint32_t> block_size() const {
    auto length = data_length();
    if (!length) return std::nullopt;
    return static_cast<uint32_t>(*length) + kItemHeaderSize;
  }

  bool has_header() const { return data != nullptr && size >= kItemHeaderSize; }
  // The header is there and the block holds every byte that the data length claims.
  bool is_complete() const {
    auto claimed = block_size();
    return has_header() && claimed && *claimed <= size;
  }

  // The 16 name bytes as stored.
  std::optional<std::span<const uint8_t, kItemNameSize>> name() const {
    if (data == nullptr || !FieldFits(size, kItemNameOffset, kItemNameSize)) return std::nullopt;
    return std::span<const uint8_t, kItemNameSize>(data + kItemNameOffset, kItemNameSize);
  }
  // The name as text: up to its first NUL, at most 16 characters.
  std::optional<std::string_view> name_text() const {
    auto bytes = name();
    if (!bytes) return std::nullopt;
    size_t n = 0;
    while (n < kItemNameSize && (*bytes)[n] != 0) ++n;
    return std::string_view(reinterpret_cast<const char*>(bytes->data()), n);
  }

  // Program layers.
  std::optional<uint8_t> layer_count() const { return byte_at(kProgramLayerCountOffset); }
  // Offset of layer i from the start of the data; only for i below the layer count.
  std::optional<uint16_t> layer_offset(size_t i) const {
    auto count = layer_count();
    if (!count || i >= *count) return std::nullopt;
    return word_at(kProgramLayerTableOffset + 2 * i);
  }
  // Record offset of layer i, when all 16 bytes of the layer lie inside the block.
  std::optional<size_t> layer_position(size_t i) const {
    auto offset = layer_offset(i);
    if (!offset) return std::nullopt;
    size_t position = kItemHeaderSize + *offset;
    if (!FieldFits(size, position, kProgramLayerSize)) return std::nullopt;
    return position;
  }
  // The keymap number that layer i plays.
  std::optional<uint16_t> layer_keymap(size_t i) const {
    auto position = layer_position(i);
    if (!position) return std::nullopt;
    return word_at(*position + kLayerKeymapOffset);
  }

  // Keymap entries.
  static constexpr size_t entry_sample_offset(size_t k) {
    return kKeymapEntriesOffset + kKeymapEntrySize * k + kKeymapEntrySampleOffset;
  }
  // The sample-header number that entry k plays.
  std::optional<uint16_t> entry_sample(size_t k) const {
    if (k > (size / kKeymapEntrySize)) return std::nullopt;  // keeps the offset from wrapping
    return word_at(entry_sample_offset(k));
  }
  // Entries as the usage counts take them: (data length - 2) / 4, at most 127, none for a
  // data length below 2. Entries beyond the block still read as std::nullopt.
  size_t usage_entry_count() const {
    auto length = data_length();
    if (!length || *length < 2) return 0;
    size_t n = (*length - 2u) / kKeymapEntrySize;
    return n < kKeymapMaxUsageEntries ? n : kKeymapMaxUsageEntries;
  }
  // Whether all 4 bytes of entry k lie inside the block: the walks that copy and renumber
  // keymaps visit only those.
  bool entry_inside(size_t k) const {
    return data != nullptr && k < size && kKeymapEntriesOffset + kKeymapEntrySize * (k + 1) <= size;
  }
  // Entries as a walk of the block takes them: every k with 24 + 4k below the block size.
  size_t block_entry_count() const {
    if (data == nullptr || size <= kKeymapEntriesOffset) return 0;
    return (size - kKeymapEntriesOffset + kKeymapEntrySize - 1) / kKeymapEntrySize;
  }
};

// Writes the fields of an item record in place; every setter is false (and writes
// nothing) when its field does not fit the block.
struct ItemRecordWriter {
  uint8_t* data = nullptr;
  size_t size = 0;

  ItemRecordView view() const { return ItemRecordView{data, size}; }

  bool set_byte(size_t offset, uint8_t v) {
    if (data == nullptr || !FieldFits(size, offset, 1)) return false;
    data[offset] = v;
    return true;
  }
  bool set_word(size_t offset, uint16_t v) {
    if (data == nullptr || !FieldFits(size, offset, 2)) return false;
    EncodeFixed16(data + offset, v);
    return true;
  }

  bool set_kind(uint8_t v) { return set_byte(kItemKindOffset, v); }
  bool set_reserved(uint8_t v) { return set_byte(kItemReservedOffset, v); }
  bool set_number(uint16_t v) { return set_word(kItemNumberOffset, v); }
  bool set_data_length(uint16_t v) { return set_word(kItemDataLengthOffset, v); }
  // The name field: up to 16 bytes of `name`, zero-padded.
  bool set_name(std::string_view name) {
    if (data == nullptr || !FieldFits(size, kItemNameOffset, kItemNameSize)) return false;
    for (size_t i = 0; i < kItemNameSize; ++i) {
      data[kItemNameOffset + i] = i < name.size() ? static_cast<uint8_t>(name[i]) : 0;
    }
    return true;
  }
  bool set_layer_count(uint8_t v) { return set_byte(kProgramLayerCountOffset, v); }
  // The table entry of layer i (the layer count is not consulted, so a builder may fill
  // the table before or after the count).
  bool set_layer_offset(size_t i, uint16_t v) {
    if (i > size) return false;
    return set_word(kProgramLayerTableOffset + 2 * i, v);
  }
  // The keymap number of layer i, found through the layer table as the view finds it.
  bool set_layer_keymap(size_t i, uint16_t keymap) {
    auto position = view().layer_position(i);
    if (!position) return false;
    return set_word(*position + kLayerKeymapOffset, keymap);
  }
  bool set_entry_sample(size_t k, uint16_t sample) {
    if (k > size / kKeymapEntrySize) return false;
    return set_word(ItemRecordView::entry_sample_offset(k), sample);
  }
};

// A whole item record: header (reserved byte 0) followed by `item_data`. Empty when the
// data is longer than a 16-bit data length can describe.
inline std::vector<uint8_t> MakeItemRecord(uint8_t kind, uint16_t number, std::string_view name,
                                           std::span<const uint8_t> item_data) {
  if (item_data.size() > 0xFFFF) return {};
  std::vector<uint8_t> block(kItemHeaderSize + item_data.size(), 0);
  ItemRecordWriter w{block.data(), block.size()};
  w.set_kind(kind);
  w.set_number(number);
  w.set_data_length(static_cast<uint16_t>(item_data.size()));
  w.set_name(name);
  std::copy(item_data.begin(), item_data.end(), block.begin() + kItemHeaderSize);
  return block;
}

}  // namespace sorcom
