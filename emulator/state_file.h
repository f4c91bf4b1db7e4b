// The emulated synth's state file: what a synth's RAM holds (items, aliases, sample
// memory) and its settings (version, configuration, memory sizes, master volume), so a
// synth can keep its memory between runs. ROM items are not part of it (they belong to
// whoever makes the synth), nor are faults, logs or the channel state.
//
// Format (all numbers little-endian):
//   offset 0   8 bytes   "SORCEMU\0"
//          8   u16       format version, 1
//         10   u16       0
//         12   6 bytes   the version bytes
//         18   u32, u32  the two configuration values
//         26   u64, u64  patch and sample memory totals
//         42   u8        master volume
//         43   u32 N     then N item records, each a u32 size and the record
//              u32 A     then A aliases, each u16 alias number and u16 target
//              u32 S     then S samples, each u16 number, u32 size and the bytes
//              u64       FNV-1a (64-bit) of every byte before it
// A file is taken only whole: every size is checked against what the file has left
// before anything is allocated, every record must be an item record whose data length +
// 22 is its size, no item, alias or sample may appear twice, what is stored must fit the
// memory totals, nothing may follow the checksum, and the checksum must match.
// Writing goes to a temporary file in the same directory, flushed and renamed into place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "emulator/item_store.h"

namespace sorcom_emu {

struct StateSettings {
  std::array<uint8_t, 6> version{};
  uint32_t configuration_first = 0;
  uint32_t configuration_second = 0;
  uint8_t master_volume = 0;
};

struct SynthState {
  StateSettings settings;
  ItemStore store;  // its totals are the memory sizes
};

// False when the file cannot be written (the old file, if any, is left as it was).
bool WriteStateFile(const std::string& path, const StateSettings& settings,
                    const ItemStore& store);
// Nothing for a file that cannot be read or is damaged.
std::optional<SynthState> ReadStateFile(const std::string& path);

}  // namespace sorcom_emu
