// The pieces that the item edits of both kinds of bank share: which table a kind selects,
// how a record handed in by a caller without a size is read, whether a record fits the
// table it is meant for, the item number an inserted record takes (its slot's), and the
// rule that decides what deleting a sample header removes.
//
// Records from callers: the 22-byte item header is read first, then exactly data length
// + 22 bytes are copied (an alias record: its 6 bytes). A null record reads as nothing.
// The copy is what gets checked, sent and stored, so the bytes the synth receives are the
// bytes the bank keeps, whatever the caller does with its memory meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bank/alias_record.h"
#include "bank/bank.h"

namespace sorcom {

// The table of a kind (1 keymaps, 2 sample headers, 3 programs); null for any other.
SlotTable* TableOfKind(CBank& bank, uint8_t kind);
const SlotTable* TableOfKind(const CBank& bank, uint8_t kind);

// PutProgram, PutKeymap or PutSampleHeader by kind; 0 for any other kind.
uint16_t PutItemOfKind(CBank& bank, uint8_t kind, int slot, const uint8_t* record, size_t size);
// DeleteProgram, DeleteKeymap or DeleteSampleHeader (alias records stay) by kind.
void DeleteItemOfKind(CBank& bank, uint8_t kind, int slot);

std::optional<std::vector<uint8_t>> CopyCallerItemRecord(const uint8_t* record);
std::optional<AliasRecord> CopyCallerAliasRecord(const uint8_t* record);

// Makes the record's item number `slot` (a record of at least the 22-byte header), so an
// item inserted into slot n is known as n by the bank, its file and the synth alike; a
// number that disagreed would be filed under it by the next read of the file.
void NumberForSlot(std::vector<uint8_t>& record, int slot);

// Whether a whole record (data length + 22 bytes, as CopyCallerItemRecord makes it) may go
// into `slot` of the table of `kind`: the slot lies inside the table, the record is of
// that kind and its block is no longer than a slot can hold.
bool FitsTable(const CBank& bank, uint8_t kind, int slot, const std::vector<uint8_t>& record);

// Deleting sample header `number`, in two steps because a synth bank yields between them.
// First: its sample data goes when the header is external and nothing plays that data any
// more, directly or through an alias.
bool SampleDataGoesWithHeader(const CBank& bank, int number);
// Then: the header goes when no keymap plays it, directly or through an alias of it (the
// alias needs the header's data later, as a bank send finds it), and it was external when
// the delete began or is an alias.
bool SampleHeaderGoes(const CBank& bank, int number, bool was_external);

// The change counter of a scratch bank, stopping at the ends of its range.
void CountChange(CBank& bank, int delta);

}  // namespace sorcom
