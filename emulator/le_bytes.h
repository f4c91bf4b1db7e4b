// Little-endian fields of the synth's records and replies. The readers check the field
// against the block's length and give nothing when it does not fit, so a short record
// can never be read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sorcom_emu {

inline bool Fits(size_t size, size_t offset, size_t width) {
  return offset <= size && width <= size - offset;
}

inline std::optional<uint8_t> GetU8(const std::vector<uint8_t>& b, size_t offset) {
  if (!Fits(b.size(), offset, 1)) return std::nullopt;
  return b[offset];
}

inline std::optional<uint16_t> GetU16(const std::vector<uint8_t>& b, size_t offset) {
  if (!Fits(b.size(), offset, 2)) return std::nullopt;
  return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8));
}

inline std::optional<uint32_t> GetU32(const std::vector<uint8_t>& b, size_t offset) {
  if (!Fits(b.size(), offset, 4)) return std::nullopt;
  return static_cast<uint32_t>(b[offset]) | (static_cast<uint32_t>(b[offset + 1]) << 8) |
         (static_cast<uint32_t>(b[offset + 2]) << 16) |
         (static_cast<uint32_t>(b[offset + 3]) << 24);
}

inline void AppendU16(std::vector<uint8_t>* b, uint16_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}

inline void AppendU32(std::vector<uint8_t>* b, uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) b->push_back(static_cast<uint8_t>(v >> shift));
}

}  // namespace sorcom_emu
