// Moving material from one bank into another: one program with everything it plays
// (keymaps, sample headers, sample records, aliases), renumbered where numbers are taken.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/result_codes.h"

namespace sorcom {

class CBank;

// Stores the caller's program record (`length` bytes available) in `dest`'s program slot
// `slot`, after bringing in from `source` what it plays (CBank::CopyProgramReferences);
// the stored program names the keymap numbers as renumbered, carries `slot` as its item
// number and is exactly data length + 22 bytes. The destination's change counter goes up
// by one. Answers 0; 135 for a null record; 13, with nothing changed, for a record shorter
// than its header or than its data length + 22, or a slot outside 0-511; 5 when a keymap
// or header had to move and no free number was left, with the destination left exactly
// as it was.
int16_t TransferProgramIntoBank(const CBank& source, CBank& dest, const uint8_t* record,
                                size_t length, int slot);

}  // namespace sorcom
