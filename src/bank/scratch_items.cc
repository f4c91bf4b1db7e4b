// See scratch_items.h.
#include "bank/scratch_items.h"

#include "bank/item_edits.h"
#include "base/result_codes.h"

namespace sorcom {

namespace {

bool InSampleHeaderTable(const CBank& bank, int number) {
  return bank.sample_headers().InRange(number);
}

// Removes the sample record of `number` alias resolved; true when one went.
bool RemoveSampleData(CBank& bank, int number) {
  // The count before and after tells whether a record went, so a number without a sample record
  // gives false.
  const int before = bank.NumSampleRecords();
  bank.DeleteSampleRecord(bank.ResolveSampleNumber(number));
  return bank.NumSampleRecords() != before;
}

}  // namespace

int16_t InsertItemInScratchBank(CBank& bank, uint8_t kind, const uint8_t* record, int slot) {
  auto copy = CopyCallerItemRecord(record);
  if (!copy) return kResultNullBuffer;
  // The fit is checked before anything is written, so a refused record leaves bank and counter
  // alone. The slot number then goes into the copy, not into the caller's record.
  if (!FitsTable(bank, kind, slot, *copy)) return kResultNotAccepted;
  NumberForSlot(*copy, slot);
  // A block that cannot be allocated leaves the slot empty; the edit still counts.
  PutItemOfKind(bank, kind, slot, copy->data(), copy->size());
  CountChange(bank, 1);
  return kResultOk;
}

int16_t InsertAliasInScratchBank(CBank& bank, const uint8_t* alias_record) {
  auto copy = CopyCallerAliasRecord(alias_record);
  if (!copy) return kResultNullBuffer;
  if (!bank.SetAlias(copy->data(), copy->size())) return kResultNotAccepted;
  CountChange(bank, 1);
  return kResultOk;
}

int16_t DeleteItemInScratchBank(CBank& bank, uint8_t kind, int slot) {
  const SlotTable* table = TableOfKind(bank, kind);
  // A kind without a table is answered like a slot out of range: success, with nothing counted.
  if (table == nullptr || !table->InRange(slot)) return kResultOk;
  DeleteItemOfKind(bank, kind, slot);
  CountChange(bank, 1);
  return kResultOk;
}

int16_t DeleteSampleInScratchBank(CBank& bank, int number) {
  if (!InSampleHeaderTable(bank, number)) return kResultOk;
  // The result is ignored: a number inside the table counts as a change even when no record went.
  RemoveSampleData(bank, number);
  CountChange(bank, 1);
  return kResultOk;
}

int16_t DeleteSampleHeaderInScratchBank(CBank& bank, int number) {
  if (!InSampleHeaderTable(bank, number)) return kResultOk;
  // Read before RemoveSampleData changes the bank, so the header decision below rests on the state
  // before the edit.
  const bool external = bank.IsSampleExternal(number);
  bool changed = false;
  if (external && SampleDataGoesWithHeader(bank, number)) changed = RemoveSampleData(bank, number);
  if (SampleHeaderGoes(bank, number, external)) {
    // Headers and aliases are summed, so the loss of either kind shows as a change.
    const int before = bank.NumSampleHeaders() + bank.NumAliases();
    bank.DeleteSampleHeader(number, true);
    changed = changed || bank.NumSampleHeaders() + bank.NumAliases() != before;
  }
  if (changed) CountChange(bank, 1);
  return kResultOk;
}

// From 5, an insert and the delete that reverses it give 7; -2 brings back 5.
void UndoInScratchBank(CBank& bank) { CountChange(bank, -2); }

void ResetScratchBank(CBank& bank) {
  bank.Clear();
  bank.m_nChanges = 0;
}

}  // namespace sorcom
