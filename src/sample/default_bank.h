// The default bank of our own making: what a freshly reset synth holds in ROM, as item
// records. It is the one source of both the default bank file ROM.SBF (written at build
// time by tools/make_default_bank.cc, installed beside libsorcom.so) and the ROM items of
// the emulated synths (loaded by the virtual devices), so the two always agree.
//
//  - a sample header for each built-in sample number (0-329, the 23 numbers without a
//    built-in sample left out), named "ROM Sample NNN": start 0, end = the sample's
//    original size where the built-in table gives it (0 = unknown otherwise), no loop
//    (loop start = end), 8-bit format and amplitude, pitch for root key 60 at the table's
//    rate (a nominal 32000 Hz where the rate is unknown);
//  - keymaps 0-127, "ROM Keymap NNN": keymap k plays the k-th built-in sample over the
//    whole keyboard;
//  - programs 0-127, "ROM Program NNN": program p plays keymap p with one layer.
//
// All values come from these rules and from the built-in tables; nothing else.
#pragma once

#include <cstdint>
#include <vector>

namespace sorcom {

class CBank;

inline constexpr int kDefaultBankPrograms = 128;
inline constexpr uint32_t kDefaultBankNominalRate = 32000;

// Sample headers first (ascending), then keymaps, then programs.
std::vector<std::vector<uint8_t>> DefaultBankRecords();

// Fills `bank` (emptied first) with the default bank's records.
void FillDefaultBank(CBank& bank);

}  // namespace sorcom
