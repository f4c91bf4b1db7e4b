// 7-bit packing: a bit-stream formulation, written independently of the byte-by-byte
// shift tables a sender may use, so the two can check each other.
#include "emulator/seven_bit.h"

namespace sorcom_emu {

size_t PackedSize(size_t n) { return n + (n + 6) / 7; }

size_t UnpackedSize(size_t p) {
  // Each full group of 8 packed bytes carries 7; a partial group of r bytes carries r - 1.
  const size_t groups = p / 8;
  const size_t rest = p % 8;
  return groups * 7 + (rest > 0 ? rest - 1 : 0);
}

std::vector<uint8_t> Pack7(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out;
  out.reserve(PackedSize(size));
  uint32_t acc = 0;  // pending bits, right-aligned
  int bits = 0;      // how many bits of acc are pending
  for (size_t i = 0; i < size; ++i) {
    acc = (acc << 8) | data[i];
    bits += 8;
    while (bits >= 7) {
      bits -= 7;
      out.push_back(static_cast<uint8_t>((acc >> bits) & 0x7F));
    }
    acc &= (1u << bits) - 1;
    // A group of 7 source bytes is 56 bits, exactly 8 output bytes: bits is 0 again.
  }
  if (bits > 0) out.push_back(static_cast<uint8_t>((acc << (7 - bits)) & 0x7F));
  return out;
}

std::vector<uint8_t> Unpack7(const uint8_t* packed, size_t packed_size, size_t out_size) {
  std::vector<uint8_t> out;
  out.reserve(out_size);
  // Groups of 8 packed bytes give 7 bytes each; decode group by group so that the bits of
  // a partial last group's padding never leak into a byte.
  for (size_t g = 0; g * 8 < packed_size && out.size() < out_size; ++g) {
    const size_t base = g * 8;
    const size_t avail = packed_size - base < 8 ? packed_size - base : 8;
    uint64_t acc = 0;
    for (size_t k = 0; k < 8; ++k) {
      const uint8_t b = k < avail ? packed[base + k] : 0;
      acc = (acc << 7) | (b & 0x7F);
    }
    // acc holds 56 bits: the 7 bytes of the group, first byte most significant.
    const size_t produced = avail == 8 ? 7 : (avail > 0 ? avail - 1 : 0);
    for (size_t j = 0; j < produced && out.size() < out_size; ++j) {
      out.push_back(static_cast<uint8_t>(acc >> (8 * (6 - j))));
    }
  }
  return out;
}

}  // namespace sorcom_emu
