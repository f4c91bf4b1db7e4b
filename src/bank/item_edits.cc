// See item_edits.h.
#include "bank/item_edits.h"

#include <algorithm>

#include "bank/item_record.h"
#include "bank/usage_count.h"
#include "base/saturating.h"

namespace sorcom {

SlotTable* TableOfKind(CBank& bank, uint8_t kind) {
  switch (kind) {
    case kItemKindProgram:
      return &bank.programs();
    case kItemKindKeymap:
      return &bank.keymaps();
    case kItemKindSampleHeader:
      return &bank.sample_headers();
    default:
      return nullptr;
  }
}

// Casting const away lets both overloads share one switch. Only an address is taken, and it goes
// back out as a pointer to const.
const SlotTable* TableOfKind(const CBank& bank, uint8_t kind) {
  return TableOfKind(const_cast<CBank&>(bank), kind);
}

uint16_t PutItemOfKind(CBank& bank, uint8_t kind, int slot, const uint8_t* record, size_t size) {
  switch (kind) {
    case kItemKindProgram:
      return bank.PutProgram(slot, record, size);
    case kItemKindKeymap:
      return bank.PutKeymap(slot, record, size);
    case kItemKindSampleHeader:
      return bank.PutSampleHeader(slot, record, size);
    default:
      return 0;
  }
}

void DeleteItemOfKind(CBank& bank, uint8_t kind, int slot) {
  switch (kind) {
    case kItemKindProgram:
      bank.DeleteProgram(slot);
      break;
    case kItemKindKeymap:
      bank.DeleteKeymap(slot);
      break;
    case kItemKindSampleHeader:
      bank.DeleteSampleHeader(slot, false);
      break;
    default:
      break;
  }
}

// The caller must have data length + 22 readable bytes behind the pointer: a data length of 10
// makes this copy 32 bytes.
std::optional<std::vector<uint8_t>> CopyCallerItemRecord(const uint8_t* record) {
  if (record == nullptr) return std::nullopt;
  const ItemRecordView header{record, kItemHeaderSize};
  const size_t size = *header.block_size();  // the header is all there: 22 bytes
  return std::vector<uint8_t>(record, record + size);
}

std::optional<AliasRecord> CopyCallerAliasRecord(const uint8_t* record) {
  if (record == nullptr) return std::nullopt;
  AliasRecord copy;
  std::copy(record, record + kAliasRecordSize, copy.begin());
  return copy;
}

// The table test comes first, so a kind without a table or a slot out of range is refused before
// the record is looked at.
bool FitsTable(const CBank& bank, uint8_t kind, int slot, const std::vector<uint8_t>& record) {
  const SlotTable* table = TableOfKind(bank, kind);
  if (table == nullptr || !table->InRange(slot)) return false;
  const ItemRecordView view{record.data(), record.size()};
  return view.is_complete() && view.kind() == kind && record.size() <= SlotTable::kMaxBlockSize;
}

void NumberForSlot(std::vector<uint8_t>& record, int slot) {
  ItemRecordWriter{record.data(), record.size()}.set_number(static_cast<uint16_t>(slot));
}

bool SampleDataGoesWithHeader(const CBank& bank, int number) {
  return bank.IsSampleExternal(number) && SampleUsageCount(bank, number) == 0;
}

// `was_external` is handed in because the first step may already have removed the sample data by
// now. An unused header that is neither external nor an alias stays.
bool SampleHeaderGoes(const CBank& bank, int number, bool was_external) {
  if (SampleHeaderUsageCount(bank, number) != 0 || AliasPlayCount(bank, number) != 0) return false;
  return was_external || bank.FindAlias(number, nullptr);
}

void CountChange(CBank& bank, int delta) {
  bank.m_nChanges = AddSaturated16(bank.m_nChanges, delta);
}

}  // namespace sorcom
