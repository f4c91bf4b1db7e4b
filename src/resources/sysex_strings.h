// The canned SysEx blocks for the daughterboard ("SYSEXSTRINGS" resources), by id:
// 102 and 103 (lead-in and lead-out, 32 bytes each: two 15-byte messages and two zero
// bytes), 112 (2064 bytes: 19 messages and the start of a twentieth that runs to the end)
// and 110, 114-119 (2496 bytes: 27 messages in the first 2481 bytes, then zeros). Every
// message begins F0 00 01 03 and ends F7. The blocks are built once and live for the
// whole process.
#pragma once

#include <cstdint>
#include <span>

namespace sorcom {

inline constexpr uint16_t kSysexLeadIn = 102;
inline constexpr uint16_t kSysexLeadOut = 103;
inline constexpr uint32_t kSysexLeadLength = 30;      // the sent part of 102 and 103
inline constexpr uint32_t kSysexPresetLength = 2481;  // the sent part of a preset block

// The block with that id; empty for an unknown id.
std::span<const uint8_t> FindSysexString(uint16_t id);

}  // namespace sorcom
