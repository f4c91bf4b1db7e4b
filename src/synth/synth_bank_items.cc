// See synth_bank_items.h.
#include "synth/synth_bank_items.h"

#include "bank/item_edits.h"
#include "bank/item_record.h"
#include "base/result_codes.h"
#include "base/saturating.h"
#include "frame/app.h"
#include "synth/commands.h"
#include "synth/synth.h"

namespace sorcom {

namespace {

// Bounded wait and busy flag around it: the sample record of `number` alias resolved is
// removed and the synth told to delete that data.
void RemoveSampleData(CSynth& synth, int number) {
  BusyScope busy(synth.app(), BusyScope::kWaitFirst);
  // Looked up after the wait: another client may have changed the aliases meanwhile.
  const int resolved = synth.m_bank.ResolveSampleNumber(number);
  // The record leaves the bank before the exchange yields, and the local number makes sure the
  // synth is told of the same sample.
  synth.m_bank.DeleteSampleRecord(resolved);
  DeleteSample(synth, static_cast<uint16_t>(resolved));
}

bool FreeMemoryAbove(CSynth& synth, size_t size) { return ReportFreeMemory(synth).first > size; }

}  // namespace

// The first test keeps the size small enough for the 32-bit cast. The second counts the packed
// form with the frame header and one closing byte: 4096 bytes pass the first test but pack to 4682
// and are refused.
bool FitsOneMessage(size_t size) {
  return size <= kTransferBufferSize &&
         kFrameHeaderSize + PackedSize(static_cast<uint32_t>(size)) + 1 <= kTransferBufferSize;
}

void NoteSynthItemChange(CSynth& synth) {
  // Stopping at 32767 matters because a count that wrapped could come round to 0, which
  // UpdateSynthDirty treats as unchanged.
  synth.UpdateSynthDirty(AddSaturated16(synth.m_nSynthChanges, 1), kDirtyItemChanged);
}

void UndoInSynthBank(CSynth& synth) {
  // A count of 2 becomes 0, so the mark can go back to "0"; a count of 1 becomes -1, which still
  // counts as changed.
  synth.UpdateSynthDirty(AddSaturated16(synth.m_nSynthChanges, -2), kDirtyItemChanged);
}

int16_t InsertItemInSynthBank(CSynth& synth, uint8_t kind, const uint8_t* record, int slot) {
  auto copy = CopyCallerItemRecord(record);
  if (!copy) return kResultNullBuffer;
  if (!FitsTable(synth.m_bank, kind, slot, *copy) || !FitsOneMessage(copy->size())) {
    return kResultNotAccepted;
  }
  // The synth receives the record under the slot's number, as the bank files it.
  NumberForSlot(*copy, slot);
  // Taken after the local checks, so a record refused by them does not wait.
  BusyScope busy(synth.app(), BusyScope::kWaitFirst);
  // Nothing has been sent yet, so this return skips the change record.
  if (!FreeMemoryAbove(synth, copy->size())) return kResultNoPatchMemory;
  int16_t result = kResultNotAccepted;
  if (PutItem(synth, copy->data(), static_cast<uint32_t>(copy->size())) != 0) {
    PutItemOfKind(synth.m_bank, kind, slot, copy->data(), copy->size());
    result = kResultOk;
  }
  NoteSynthItemChange(synth);
  return result;
}

int16_t InsertAliasInSynthBank(CSynth& synth, const uint8_t* alias_record) {
  auto copy = CopyCallerAliasRecord(alias_record);
  if (!copy) return kResultNullBuffer;
  const AliasRecordView view{copy->data(), copy->size()};
  // Asked before sending, so that a full alias table does not leave the synth with an alias the
  // bank cannot file.
  if (!synth.m_bank.CanSetAlias(*view.alias())) return kResultNotAccepted;
  BusyScope busy(synth.app(), BusyScope::kWaitFirst);
  if (!FreeMemoryAbove(synth, kAliasRecordSize)) return kResultNoPatchMemory;
  int16_t result = kResultNotAccepted;
  // The order matters: the bank is touched only after the synth accepts. SetAlias is tested as
  // well, since the table may have changed during the exchange.
  if (PutAlias(synth, copy->data(), copy->size()) != 0 &&
      synth.m_bank.SetAlias(copy->data(), copy->size())) {
    result = kResultOk;
  }
  NoteSynthItemChange(synth);
  return result;
}

int16_t DeleteItemInSynthBank(CSynth& synth, uint8_t kind, int slot) {
  const SlotTable* table = TableOfKind(synth.m_bank, kind);
  // Must precede the cast below, where slot 65536 would become 0 and delete another item. An
  // out-of-range slot still reports success.
  if (table == nullptr || !table->InRange(slot)) return kResultOk;
  DeleteItem(synth, kind, static_cast<uint16_t>(slot));
  DeleteItemOfKind(synth.m_bank, kind, slot);
  NoteSynthItemChange(synth);
  return kResultOk;
}

int16_t DeleteSampleInSynthBank(CSynth& synth, int number) {
  if (!synth.m_bank.sample_headers().InRange(number)) return kResultOk;
  RemoveSampleData(synth, number);
  NoteSynthItemChange(synth);
  return kResultOk;
}

int16_t DeleteSampleHeaderInSynthBank(CSynth& synth, int number) {
  CBank& bank = synth.m_bank;
  if (!bank.sample_headers().InRange(number)) return kResultOk;
  // Read before the data step, which may change the answer; SampleHeaderGoes needs the state from
  // before it.
  const bool external = bank.IsSampleExternal(number);
  bool changed = false;
  if (external && SampleDataGoesWithHeader(bank, number)) {
    RemoveSampleData(synth, number);
    changed = true;
  }
  // The data step yielded: the bank is judged again as it is now.
  if (SampleHeaderGoes(bank, number, external)) {
    const uint16_t n = static_cast<uint16_t>(number);
    // The bank is edited after both exchanges, so this lookup still sees the alias and the synth
    // is told of it.
    if (bank.FindAlias(number, nullptr)) DeleteItem(synth, kItemKindAlias, n);
    DeleteItem(synth, kItemKindSampleHeader, n);
    bank.DeleteSampleHeader(number, true);
    changed = true;
  }
  // Removing data and header together counts as one change; if neither went, the count stays as it
  // was.
  if (changed) NoteSynthItemChange(synth);
  return kResultOk;
}

}  // namespace sorcom
