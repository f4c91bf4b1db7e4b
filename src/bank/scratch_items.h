// The item edits of a scratch bank: inserts, deletes and the undo report. They never talk
// to a synth; every change counts in the bank's change counter (saturating). Results are
// the library's result codes.
//
// Records come from callers without a size and are read as item_edits.h says. An insert
// answers 135 for a null record and 138, changing nothing, for a record that does not fit
// its table (another kind, a slot outside the table, a block too long) or an alias that
// finds the alias table full. Deletes of a slot or number outside their tables change
// nothing and count nothing.
#pragma once

#include <cstdint>

#include "bank/bank.h"

namespace sorcom {

// PutProgram, PutKeymap or PutSampleHeader (by `kind`) of the record, its item number
// made the slot's; +1.
int16_t InsertItemInScratchBank(CBank& bank, uint8_t kind, const uint8_t* record, int slot);
// The alias, replacing one for the same number in place; +1.
int16_t InsertAliasInScratchBank(CBank& bank, const uint8_t* alias_record);

// DeleteProgram or DeleteKeymap; +1.
int16_t DeleteItemInScratchBank(CBank& bank, uint8_t kind, int slot);
// The sample record of the number, alias resolved; +1.
int16_t DeleteSampleInScratchBank(CBank& bank, int number);
// The sample header and what goes with it (item_edits.h); +1 once when anything went.
int16_t DeleteSampleHeaderInScratchBank(CBank& bank, int number);

// An edit and its inverse were made: -2.
void UndoInScratchBank(CBank& bank);
// Empties the bank; the counter is 0 again.
void ResetScratchBank(CBank& bank);

}  // namespace sorcom
