// Names-list entries: 18 bytes per item, as the names lists hand them to callers.
//
//   0  item number (u16, the record's offset 2)    2  name, the 16 bytes as stored
//
// EncodeNamesEntry writes one entry only when all 18 bytes fit the room left; a name
// shorter than 16 bytes is padded with zeros. NamesEntryView reads one back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "bank/item_record.h"
#include "base/coding.h"

namespace sorcom {

inline constexpr size_t kNamesEntrySize = 18;
inline constexpr size_t kNamesEntryNameOffset = 2;

inline bool EncodeNamesEntry(uint8_t* dst, size_t room, uint16_t number,
                             std::span<const uint8_t> name) {
  if (dst == nullptr || room < kNamesEntrySize) return false;
  EncodeFixed16(dst, number);
  for (size_t i = 0; i < kItemNameSize; ++i) {
    dst[kNamesEntryNameOffset + i] = i < name.size() ? name[i] : 0;
  }
  return true;
}

struct NamesEntryView {
  const uint8_t* data = nullptr;
  size_t size = 0;

  std::optional<uint16_t> number() const {
    uint16_t v;
    if (!ReadU16(data, size, 0, &v)) return std::nullopt;
    return v;
  }
  std::optional<std::span<const uint8_t, kItemNameSize>> name() const {
    if (data == nullptr || !FieldFits(size, kNamesEntryNameOffset, kItemNameSize))
      return std::nullopt;
    return std::span<const uint8_t, kItemNameSize>(data + kNamesEntryNameOffset, kItemNameSize);
  }
};

}  // namespace sorcom
