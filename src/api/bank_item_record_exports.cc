// Record sizes and record copies of the synth bank and the scratch bank. Neither uses the
// busy flag; a bad index answers 0. The copy exports do not know the buffer's size: the
// caller sizes it with the matching size export.
#include <cstring>

#include "api/indexed.h"
#include "api/local_exports.h"
#include "bank/item_edits.h"
#include "bank/item_record.h"
#include "sorcom/sorcom.h"

using sorcom::CBank;
using sorcom::CSynth;
using sorcom::api::QueryScratchBank;
using sorcom::api::QuerySynth;

namespace {

// This is the same table size that CopyOut uses as its copy length, so a buffer of this size fits
// as long as the slot's record is not replaced between the two calls.
int16_t SizeOf(const CBank& bank, uint8_t kind, int16_t slot) {
  return static_cast<int16_t>(sorcom::TableOfKind(bank, kind)->SizeOf(slot));
}

// 1 after copying the slot's whole record; 0 for an empty slot or a null buffer.
int16_t CopyOut(const CBank& bank, uint8_t kind, uint8_t* buffer, int16_t slot) {
  // The occupancy test has to come before BlockOf and SizeOf are used for the copy, so an empty
  // slot never reaches memcpy. The caller's buffer is left untouched whenever the answer is 0.
  const sorcom::SlotTable* table = sorcom::TableOfKind(bank, kind);
  if (buffer == nullptr || !table->IsOccupied(slot)) return 0;
  // The length comes from the stored record alone. A 300-byte record writes 300 bytes, even if the
  // caller sized its buffer for a smaller record that was in the slot earlier.
  std::memcpy(buffer, table->BlockOf(slot), table->SizeOf(slot));
  // The answer is a flag, not a byte count; callers that need the length have it from the size
  // export.
  return 1;
}

// The lambda only reads the bank, and no busy test is made, so unlike the synth counts this
// answers while the flag is set.
int16_t SynthSize(int16_t synth, uint8_t kind, int16_t slot) {
  return QuerySynth<int16_t>(synth, 0, [&](CSynth& s) { return SizeOf(s.m_bank, kind, slot); });
}
int16_t ScratchSize(int16_t bank, uint8_t kind, int16_t slot) {
  return QueryScratchBank<int16_t>(bank, 0, [&](CBank& b) { return SizeOf(b, kind, slot); });
}
// The buffer comes before the slot here and in the exports, the reverse of the usual
// index-then-output order; keep it when adding a kind.
int16_t SynthCopy(int16_t synth, uint8_t kind, uint8_t* buffer, int16_t slot) {
  return QuerySynth<int16_t>(synth, 0,
                             [&](CSynth& s) { return CopyOut(s.m_bank, kind, buffer, slot); });
}
int16_t ScratchCopy(int16_t bank, uint8_t kind, uint8_t* buffer, int16_t slot) {
  return QueryScratchBank<int16_t>(bank, 0,
                                   [&](CBank& b) { return CopyOut(b, kind, buffer, slot); });
}

constexpr uint8_t kProgram = sorcom::kItemKindProgram;
constexpr uint8_t kKeymap = sorcom::kItemKindKeymap;
constexpr uint8_t kSampleHeader = sorcom::kItemKindSampleHeader;

}  // namespace

namespace sorcom::local {

// Call this with the same synth and slot before SORCOMGETPROGRAMINSYNTHBANK to size its buffer.
// Each size export pairs with the copy export of the same kind and bank.
int16_t SORCOMGETSIZEOFPROGRAMINSYNTHBANK(int16_t synth, int16_t slot) {
  return SynthSize(synth, kProgram, slot);
}
int16_t SORCOMGETSIZEOFKEYMAPINSYNTHBANK(int16_t synth, int16_t slot) {
  return SynthSize(synth, kKeymap, slot);
}
int16_t SORCOMGETSIZEOFSAMPLEHDRINSYNTHBANK(int16_t synth, int16_t slot) {
  return SynthSize(synth, kSampleHeader, slot);
}
int16_t SORCOMGETSIZEOFPROGRAMINSCRATCHBANK(int16_t bank, int16_t slot) {
  return ScratchSize(bank, kProgram, slot);
}
int16_t SORCOMGETSIZEOFKEYMAPINSCRATCHBANK(int16_t bank, int16_t slot) {
  return ScratchSize(bank, kKeymap, slot);
}
int16_t SORCOMGETSIZEOFSAMPLEHDRINSCRATCHBANK(int16_t bank, int16_t slot) {
  return ScratchSize(bank, kSampleHeader, slot);
}

// The caller receives a copy, so changing the buffer afterwards does not alter the record in the
// bank.
int16_t SORCOMGETPROGRAMINSYNTHBANK(int16_t synth, uint8_t* buffer, int16_t slot) {
  return SynthCopy(synth, kProgram, buffer, slot);
}
int16_t SORCOMGETKEYMAPINSYNTHBANK(int16_t synth, uint8_t* buffer, int16_t slot) {
  return SynthCopy(synth, kKeymap, buffer, slot);
}
int16_t SORCOMGETSAMPLEHDRINSYNTHBANK(int16_t synth, uint8_t* buffer, int16_t slot) {
  return SynthCopy(synth, kSampleHeader, buffer, slot);
}
// The bank is read through a const reference, so copying a record out does not add to the scratch
// bank's change counter.
int16_t SORCOMGETPROGRAMINSCRATCHBANK(int16_t bank, uint8_t* buffer, int16_t slot) {
  return ScratchCopy(bank, kProgram, buffer, slot);
}
int16_t SORCOMGETKEYMAPINSCRATCHBANK(int16_t bank, uint8_t* buffer, int16_t slot) {
  return ScratchCopy(bank, kKeymap, buffer, slot);
}
int16_t SORCOMGETSAMPLEHDRINSCRATCHBANK(int16_t bank, uint8_t* buffer, int16_t slot) {
  return ScratchCopy(bank, kSampleHeader, buffer, slot);
}

}  // namespace sorcom::local
