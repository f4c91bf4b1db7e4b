// 7-bit packing of 8-bit data for SysEx messages.
//
// Pack7 turns n source bytes into ceil(n * 8 / 7) bytes whose top bit is clear: the
// source is read as one bit stream, most significant bit first, and cut into 7-bit
// groups (the last one padded with zero bits). Unpack7 reverses it: p packed bytes
// give back n data bytes (n <= p * 7 / 8).
#pragma once

#include <cstdint>

namespace sorcom {

// Returns the number of bytes written to `destination`.
uint16_t Pack7(const uint8_t* source, uint8_t* destination, uint16_t n);

// Reads `p` packed bytes and writes `n` data bytes.
void Unpack7(const uint8_t* source, uint8_t* destination, uint16_t p, uint16_t n);

}  // namespace sorcom
