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
// The bytes are handed to a sink given by the program that owns the synth, which puts
// them in place of the file the way it replaces all its files (the emulator writes no
// file itself).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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

// Takes the bytes of a state file in order, a piece at a time; false when it cannot
// keep them, which ends the write.
using StateSink = std::function<bool(const uint8_t* data, size_t n)>;

// Hands the whole state file to `sink`, in pieces of up to 64 KiB. False when the sink
// refused a piece.
bool WriteStateFile(const StateSettings& settings, const ItemStore& store, const StateSink& sink);
// Nothing for a file that cannot be read or is damaged.
std::optional<SynthState> ReadStateFile(const std::string& path);

}  // namespace sorcom_emu
