// Request frames built by hand for the emulator's tests: F0 07 21 01, the command, the
// payload packed with the emulator's own codec, F7.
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

}  // namespace sorcom_emu::frames
