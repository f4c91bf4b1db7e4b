// Alias records: a sample header that plays the sample data of another sample header.
//
//   0  kind 5    1  0    2  alias number (u16)    4  target number (u16)
//
// The alias table keeps whatever 6 bytes were added; AliasRecordView reads them with
// every field checked against the block's length, MakeAliasRecord builds one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "bank/item_record.h"
#include "base/coding.h"

namespace sorcom {

inline constexpr size_t kAliasRecordSize = 6;
inline constexpr size_t kAliasNumberOffset = 2;
inline constexpr size_t kAliasTargetOffset = 4;

using AliasRecord = std::array<uint8_t, kAliasRecordSize>;

struct AliasRecordView {
  const uint8_t* data = nullptr;
  size_t size = 0;

  std::optional<uint8_t> kind() const {
    uint8_t v;
    if (!ReadU8(data, size, 0, &v)) return std::nullopt;
    return v;
  }
  std::optional<uint16_t> alias() const { return word_at(kAliasNumberOffset); }
  std::optional<uint16_t> target() const { return word_at(kAliasTargetOffset); }

 private:
  std::optional<uint16_t> word_at(size_t offset) const {
    uint16_t v;
    if (!ReadU16(data, size, offset, &v)) return std::nullopt;
    return v;
  }
};

// {5, 0, alias, target}.
inline AliasRecord MakeAliasRecord(uint16_t alias, uint16_t target) {
  AliasRecord r{};
  r[0] = kItemKindAlias;
  r[1] = 0;
  EncodeFixed16(r.data() + kAliasNumberOffset, alias);
  EncodeFixed16(r.data() + kAliasTargetOffset, target);
  return r;
}

}  // namespace sorcom
