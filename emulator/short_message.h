// The bytes of a MIDI short message as they go over the wire: the status byte (low byte of
// the packed message) and as many data bytes as that status takes (0, 1 or 2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorcom_emu {

inline size_t ShortMessageLength(uint8_t status) {
  if (status < 0x80) return 1;  // no status: only the byte itself is known
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 2;
    case 0xF0:
      if (status == 0xF1 || status == 0xF3) return 2;
      if (status == 0xF2) return 3;
      return 1;
    default:
      return 3;
  }
}

inline std::vector<uint8_t> ShortMessageBytes(uint32_t message) {
  const uint8_t status = static_cast<uint8_t>(message);
  std::vector<uint8_t> bytes;
  for (size_t k = 0; k < ShortMessageLength(status); ++k) {
    bytes.push_back(static_cast<uint8_t>(message >> (8 * k)));
  }
  return bytes;
}

}  // namespace sorcom_emu
