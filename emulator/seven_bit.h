// The synth's 7-bit packing of 8-bit data, as the synth itself decodes and encodes it.
// Pack7 reads the source as one bit stream, most significant bit first, and cuts it into
// 7-bit bytes: every 7 source bytes become 8, and a last partial group of k bytes becomes
// k + 1. Unpack7 is the exact inverse; it never reads past the packed bytes it is given
// (missing bytes count as 0) and never writes more than the requested output length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorcom_emu {

// n + ceil(n / 7): the packed length of n bytes.
size_t PackedSize(size_t n);
// The length of the data that p packed bytes carry (the inverse of PackedSize).
size_t UnpackedSize(size_t p);

std::vector<uint8_t> Pack7(const uint8_t* data, size_t size);
inline std::vector<uint8_t> Pack7(const std::vector<uint8_t>& data) {
  return Pack7(data.data(), data.size());
}

// Unpacks `packed_size` bytes into at most `out_size` bytes.
std::vector<uint8_t> Unpack7(const uint8_t* packed, size_t packed_size, size_t out_size);
// Unpacks everything the packed bytes carry.
inline std::vector<uint8_t> Unpack7(const uint8_t* packed, size_t packed_size) {
  return Unpack7(packed, packed_size, UnpackedSize(packed_size));
}

}  // namespace sorcom_emu
