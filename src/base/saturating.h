// Change counts are 16-bit signed values that edits raise and undo reports lower; they
// stop at the ends of their range instead of wrapping, so a long editing session can
// never turn a dirty count into a clean (or negative) one.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

namespace sorcom {

inline int16_t AddSaturated16(int16_t value, int delta) {
  const int sum = static_cast<int>(value) + delta;
  return static_cast<int16_t>(std::clamp(sum, static_cast<int>(std::numeric_limits<int16_t>::min()),
                                         static_cast<int>(std::numeric_limits<int16_t>::max())));
}

}  // namespace sorcom
