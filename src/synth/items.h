// Single items of a synth: the record of a program, keymap or sample header read from the
// synth bank, an edited item stored in the synth and the synth bank, a sample's name and a
// program fetched from the synth itself. None of them uses the busy flag. Results are the
// library's result codes.
#pragma once

#include <cstdint>

namespace sorcom {

class CSynth;

// Copies the synth bank's record of `number` into `buffer` (its block size in bytes):
// 135 for a null buffer, then 134, 136 or 137 (by kind) for an empty slot, else 0.
int16_t GetItemFromSynthBank(CSynth& synth, uint8_t kind, uint8_t* buffer, int number);

// Stores item `number` of the table of `kind` from a caller's record of `size` bytes:
//  - 135 for a null record; 138 without sending for a size below 22 or below the record's
//    data length + 22, a record of another kind, one too long for a message or a number
//    outside the table. Exactly data length + 22 bytes are used from here on.
//  - The synth already holds the same item under `number`: nothing is sent, the synth
//    bank's slot takes the record (it may have differed), no change is recorded; 0.
//  - 139 unless the free patch memory is above the record's size.
//  - The record is sent; 138 when the synth refuses it, and the synth bank keeps its old
//    item. Accepted: the slot takes the record, the change is recorded; 0.
int16_t SetItemInSynth(CSynth& synth, uint8_t kind, const uint8_t* record, int number, int size);

// Asks the synth for sample header `number` and copies its name (up to its first NUL, at
// most 16 characters) with a terminator into `buffer`. A failed exchange, a header the
// synth does not hold, a null buffer or a number outside the table leave the buffer
// untouched.
void GetSampleName(CSynth& synth, int number, char* buffer);

// Queries the program and, when the synth holds it, fetches it into a work buffer of
// 4096 bytes; nothing is handed out.
void FetchProgramForSampleList(CSynth& synth, int program);

}  // namespace sorcom
