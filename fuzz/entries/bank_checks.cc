// See bank_checks.h.
#include "fuzz/entries/bank_checks.h"

#include <algorithm>
#include <vector>

#include "bank/bank.h"
#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "fuzz/entries/fuzz_entries.h"

namespace sorcom::fuzz {
namespace {

// Reads every field a record view offers; the results only feed the sanitizers.
void WalkItemRecord(const uint8_t* record, size_t size) {
  ItemRecordView view{record, size};
  (void)view.kind();
  (void)view.number();
  (void)view.block_size();
  (void)view.is_complete();
  (void)view.name_text();
  // The loop runs to *count inclusive, so layer_keymap is also asked for the index just past the
  // last layer: a count of 2 asks for 0, 1 and 2. Without a count, no layer is read.
  if (auto count = view.layer_count()) {
    for (size_t i = 0; i <= *count; ++i) (void)view.layer_keymap(i);
  }
  // The two counts come from different accessors and may disagree, so the larger one sets the
  // range. With 5 and 3, entries 0 to 5 are asked for, the last being one past both.
  const size_t entries = std::max(view.usage_entry_count(), view.block_entry_count());
  for (size_t k = 0; k <= entries; ++k) (void)view.entry_sample(k);
}

// Recounts the occupied slots by hand to compare with the table's own count, and walks each block
// found on the way.
void CheckTable(const SlotTable& table) {
  size_t occupied = 0;
  for (size_t slot = 0; slot < table.slot_count(); ++slot) {
    const int s = static_cast<int>(slot);
    if (!table.IsOccupied(s)) continue;
    ++occupied;
    FuzzCheck(table.SizeOf(s) > 0 && table.BlockOf(s) != nullptr, "an occupied slot has a block");
    WalkItemRecord(table.BlockOf(s), table.SizeOf(s));
  }
  FuzzCheck(occupied == table.count(), "the count is the occupied slots");
}

// Compares slot by slot, so the same items held in different slots make the tables differ.
bool SameTable(const SlotTable& a, const SlotTable& b) {
  if (a.slot_count() != b.slot_count() || a.count() != b.count()) return false;
  for (size_t slot = 0; slot < a.slot_count(); ++slot) {
    const int s = static_cast<int>(slot);
    if (a.SizeOf(s) != b.SizeOf(s)) return false;
    // Sizes are known to be equal here, so b's block is as long as the range read from a's. Empty
    // slots are skipped before their block pointers are used.
    if (a.SizeOf(s) > 0 && !std::equal(a.BlockOf(s), a.BlockOf(s) + a.SizeOf(s), b.BlockOf(s))) {
      return false;
    }
  }
  return true;
}

// Order matters: the same records in another order compare as different.
bool SameList(const RecordList& a, const RecordList& b) {
  if (a.count() != b.count()) return false;
  for (size_t i = 0; i < a.count(); ++i) {
    // The size test must come first, since std::equal takes its length from a alone and would read
    // past a shorter block in b.
    if (a.SizeAt(i) != b.SizeAt(i) ||
        !std::equal(a.BlockAt(i), a.BlockAt(i) + a.SizeAt(i), b.BlockAt(i))) {
      return false;
    }
  }
  return true;
}

}  // namespace

void CheckBank(const CBank& bank) {
  CheckTable(bank.programs());
  CheckTable(bank.keymaps());
  CheckTable(bank.sample_headers());
  const RecordList& records = bank.sample_records();
  for (size_t i = 0; i < records.count(); ++i) {
    SampleRecordView view{records.BlockAt(i), records.SizeAt(i)};
    (void)view.number();
    (void)view.sample_rate();
    (void)view.sample_length();
    // The name must leave room for the record's fixed overhead within the block, not merely be
    // shorter than the block.
    if (auto name = view.file_name()) {
      FuzzCheck(name->size() + kSampleRecordOverhead <= records.SizeAt(i),
                "a file name lies in its block");
    }
  }
  // One buffer serves both listings, the keymaps overwriting the programs; only the returned
  // counts are checked, not the entries written.
  std::vector<uint8_t> names((CBank::kSampleHeaderSlots + 1) * 18);
  FuzzCheck(bank.ListProgramNames(names.data(), names.size()) == bank.NumPrograms(),
            "every program is listed");
  FuzzCheck(bank.ListKeymapNames(names.data(), names.size()) == bank.NumKeymaps(),
            "every keymap is listed");
}

bool SameBankContents(const CBank& a, const CBank& b) {
  return SameTable(a.programs(), b.programs()) && SameTable(a.keymaps(), b.keymaps()) &&
         SameTable(a.sample_headers(), b.sample_headers()) &&
         SameList(a.sample_records(), b.sample_records()) && SameList(a.aliases(), b.aliases()) &&
         a.m_strDescription == b.m_strDescription;
}

}  // namespace sorcom::fuzz
