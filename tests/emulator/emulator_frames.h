// Request frames built by hand for the emulator's tests: F0 07 21 01, the command, the
// payload packed with the emulator's own codec, F7; and the selectors and item records
// they carry.
#pragma once

#include <cstdint>
#include <vector>

#include "emulator/seven_bit.h"

namespace sorcom_emu::frames {

using Bytes = std::vector<uint8_t>;

inline Bytes Frame(uint8_t command, const Bytes& payload) {
  Bytes f = {0xF0, 0x07, 0x21, 0x01, command};
  const Bytes packed = Pack7(payload);
  f.insert(f.end(), packed.begin(), packed.end());
  f.push_back(0xF7);
  return f;
}

// The 12-byte download header: F0 07 21 01 05 and the packed sample-header number and
// announced length (no F7).
inline Bytes DownloadHeader(uint16_t number, uint32_t announced) {
  const Bytes fields = {
      static_cast<uint8_t>(number),          static_cast<uint8_t>(number >> 8),
      static_cast<uint8_t>(announced),       static_cast<uint8_t>(announced >> 8),
      static_cast<uint8_t>(announced >> 16), static_cast<uint8_t>(announced >> 24)};
  Bytes m = {0xF0, 0x07, 0x21, 0x01, 0x05};
  const Bytes packed = Pack7(fields);
  m.insert(m.end(), packed.begin(), packed.end());
  return m;
}

// A zero-filled item selector of `size` bytes: kind at byte 0, number at bytes 2-3.
inline Bytes Selector(uint8_t kind, uint16_t number, size_t size) {
  Bytes s(size, 0);
  s[0] = kind;
  s[2] = static_cast<uint8_t>(number);
  s[3] = static_cast<uint8_t>(number >> 8);
  return s;
}

// An item record: the 22-byte header (name "abcdefghijklmnop") and `data_length` bytes of
// `fill`.
inline Bytes Record(uint8_t kind, uint16_t number, uint16_t data_length, uint8_t fill) {
  Bytes r(22 + data_length, fill);
  r[0] = kind;
  r[1] = 0;
  r[2] = static_cast<uint8_t>(number);
  r[3] = static_cast<uint8_t>(number >> 8);
  r[4] = static_cast<uint8_t>(data_length);
  r[5] = static_cast<uint8_t>(data_length >> 8);
  for (int k = 0; k < 16; ++k) r[6 + k] = static_cast<uint8_t>('a' + k);
  return r;
}

}  // namespace sorcom_emu::frames
