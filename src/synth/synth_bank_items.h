// The item edits of a synth bank: each changes the synth first and the synth bank after
// it, and records the change with the dirty writer (the synth's change count + 1, event 0,
// stopping at the top of its 16-bit range). Results are the library's result codes.
//
// Records come from callers without a size and are read as bank/item_edits.h says; an
// insert answers 135 for a null record and 138, with nothing sent and nothing recorded,
// for a record that cannot be sent or filed (another kind than the table's, longer than
// one message, a slot outside the table, an alias that finds the alias table full).
// Deletes of a slot or number outside their tables send nothing and change nothing.
//
// Every exchange yields, so nothing of the bank is held across one: slots are looked up
// again by number afterwards, and what is sent is the operation's own copy.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sorcom {

class CSynth;

// The dirty writer for one item change, and for the undo report (-2).
void NoteSynthItemChange(CSynth& synth);
void UndoInSynthBank(CSynth& synth);

// The record takes the slot as its item number. Bounded wait, busy flag; the free-memory
// report: 139 unless the free patch memory is above the record's size; the record is sent (an
// identical item in the synth counts as accepted without being sent); 138 when the synth refuses
// it, else it is filed in the slot and the result is 0. Both 0 and a refusal record the change.
int16_t InsertItemInSynthBank(CSynth& synth, uint8_t kind, const uint8_t* record, int slot);
// The same for an alias (size 6): the alias and target numbers are sent, and the alias
// replaces one for the same number in place.
int16_t InsertAliasInSynthBank(CSynth& synth, const uint8_t* alias_record);

// The delete command for the number (its outcome is not looked at), the slot emptied,
// the change recorded; 0.
int16_t DeleteItemInSynthBank(CSynth& synth, uint8_t kind, int slot);
// Bounded wait, busy flag; the sample record of the number (alias resolved) goes and the
// synth is told to delete that sample data; the change recorded; 0.
int16_t DeleteSampleInSynthBank(CSynth& synth, int number);
// The sample header and what goes with it (bank/item_edits.h), the synth told of each;
// one change recorded when anything went; 0.
int16_t DeleteSampleHeaderInSynthBank(CSynth& synth, int number);

// Whether a record of `size` bytes fits one message of the transmit buffer.
bool FitsOneMessage(size_t size);

}  // namespace sorcom
