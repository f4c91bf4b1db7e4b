// Little-endian field access over byte blocks. Every record of the synth, of a bank file
// and of a WAV file is read and written through these helpers, never by casting a struct
// over bytes. The checked readers take the block's length and report whether the field
// lies wholly inside it, so a short block can never be read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sorcom {

inline uint16_t DecodeFixed16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t DecodeFixed32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void EncodeFixed16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void EncodeFixed32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// True when [offset, offset + width) lies inside a block of `size` bytes.
inline bool FieldFits(size_t size, size_t offset, size_t width) {
  return offset <= size && width <= size - offset;
}

// Checked readers: false (and `out` untouched) when the field does not fit the block.
inline bool ReadU8(const uint8_t* p, size_t size, size_t offset, uint8_t* out) {
  if (p == nullptr || !FieldFits(size, offset, 1)) return false;
  *out = p[offset];
  return true;
}
inline bool ReadU16(const uint8_t* p, size_t size, size_t offset, uint16_t* out) {
  if (p == nullptr || !FieldFits(size, offset, 2)) return false;
  *out = DecodeFixed16(p + offset);
  return true;
}
inline bool ReadU32(const uint8_t* p, size_t size, size_t offset, uint32_t* out) {
  if (p == nullptr || !FieldFits(size, offset, 4)) return false;
  *out = DecodeFixed32(p + offset);
  return true;
}

// Reader with a fallback: the field's value, or `fallback` when it does not fit.
inline uint16_t U16Or(const uint8_t* p, size_t size, size_t offset, uint16_t fallback) {
  uint16_t v = fallback;
  ReadU16(p, size, offset, &v);
  return v;
}
inline uint32_t U32Or(const uint8_t* p, size_t size, size_t offset, uint32_t fallback) {
  uint32_t v = fallback;
  ReadU32(p, size, offset, &v);
  return v;
}

}  // namespace sorcom
