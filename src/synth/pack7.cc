// See pack7.h. Both directions work group by group: 7 data bytes <-> 8 packed bytes.
#include "synth/pack7.h"

namespace sorcom {

// Spreads seven 8-bit bytes over eight 7-bit ones and gathers them again. Short last groups read
// zeros past the end of the source, and the destination must have room for the full result.
uint16_t Pack7(const uint8_t* s, uint8_t* d, uint16_t n) {
  const uint32_t groups = (static_cast<uint32_t>(n) + 6) / 7;
  uint32_t written = 0;
  const auto at = [s, n](uint32_t k) -> uint32_t { return k < n ? s[k] : 0; };
  for (uint32_t g = 0; g < groups; ++g) {
    const uint32_t c = 7 * g;
    uint8_t* out = d + 8 * g;
    out[0] = static_cast<uint8_t>(at(c) >> 1);
    ++written;
    for (uint32_t k = 1; k <= 6; ++k) {
      if (c + k - 1 >= n) break;
      // Joins the low k bits of one byte to the top bits of the next. A lone FF gives 7F, then 40.
      out[k] = static_cast<uint8_t>(((at(c + k - 1) << (7 - k)) & 0x7F) | (at(c + k) >> (k + 1)));
      ++written;
    }
    if (c + 6 < n) {
      out[7] = static_cast<uint8_t>(at(c + 6) & 0x7F);
      ++written;
    }
  }
  // Fits 16 bits for n up to 57343.
  return static_cast<uint16_t>(written);
}

void Unpack7(const uint8_t* s, uint8_t* d, uint16_t p, uint16_t n) {
  static constexpr uint8_t kMask[6] = {0x40, 0x60, 0x70, 0x78, 0x7C, 0x7E};
  const uint32_t groups = (static_cast<uint32_t>(p) + 6) / 7;
  const auto at = [s, p](uint32_t k) -> uint32_t { return k < p ? s[k] : 0; };
  for (uint32_t g = 0; g < groups; ++g) {
    const uint32_t e = 8 * g;
    const uint32_t f = 7 * g;
    if (e >= p || f >= n) break;  // later groups are out of bounds as well
    for (uint32_t j = 0; j <= 6; ++j) {
      if (e + j >= p || f + j >= n) break;
      const uint32_t value = j < 6
                                 ? (at(e + j) << (j + 1)) | ((at(e + j + 1) & kMask[j]) >> (6 - j))
                                 : (at(e + 6) << 7) | (at(e + 7) & 0x7F);
      d[f + j] = static_cast<uint8_t>(value);
    }
  }
}

}  // namespace sorcom
