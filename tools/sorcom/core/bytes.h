// Little-endian fields of the records the library hands out, read in one place. Callers
// check a record's length before they read a field of it.
#pragma once

#include <cstdint>
#include <vector>

namespace sorcom_tool::core {

using Bytes = std::vector<uint8_t>;

inline unsigned Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
inline uint32_t Le32(const uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace sorcom_tool::core
