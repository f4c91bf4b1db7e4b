// A slot table of a bank: programs, keymaps or sample headers, indexed by the number
// under which the synth holds the item. Each slot is one container: a slot is empty
// exactly when it holds no block, so the size (derived from the block) and the block can
// never drift apart, and the count always equals the number of occupied slots.
//
// Slots outside the table (negative or not below the slot count) read as empty and are
// never changed. Blocks are non-empty and at most kMaxBlockSize bytes, the largest size
// the bank's 16-bit size entries can report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "bank/generation.h"
#include "bank/item_record.h"

namespace sorcom {

class SlotTable {
 public:
  static constexpr size_t kMaxBlockSize = 32767;

  explicit SlotTable(size_t slot_count) : slots_(slot_count) {}

  size_t slot_count() const { return slots_.size(); }
  bool InRange(int slot) const { return slot >= 0 && static_cast<size_t>(slot) < slots_.size(); }
  bool IsOccupied(int slot) const { return InRange(slot) && slots_[slot].has_value(); }

  // Block size of the slot's record; 0 for an empty slot.
  uint16_t SizeOf(int slot) const {
    return IsOccupied(slot) ? static_cast<uint16_t>(slots_[slot]->size()) : 0;
  }
  // The slot's record, or null for an empty slot.
  const uint8_t* BlockOf(int slot) const {
    return IsOccupied(slot) ? slots_[slot]->data() : nullptr;
  }
  // The record to change in place (counted as a change of the table).
  uint8_t* MutableBlockOf(int slot) {
    if (!IsOccupied(slot)) return nullptr;
    generation_ = NextGeneration();
    return slots_[slot]->data();
  }
  ItemRecordView ViewOf(int slot) const { return ItemRecordView{BlockOf(slot), SizeOf(slot)}; }
  // A copy of the slot's record (empty for an empty slot), for work that yields while it
  // uses the record.
  std::vector<uint8_t> CopyOf(int slot) const {
    return IsOccupied(slot) ? *slots_[slot] : std::vector<uint8_t>();
  }

  // Number of occupied slots.
  uint16_t count() const { return count_; }
  // Changes with every change of the table (generation.h); a copy keeps it.
  uint64_t generation() const { return generation_; }

  // Puts `block` into the slot, freeing a record the slot held (the slot is counted
  // once). False, with nothing changed, for a slot outside the table or a block that is
  // empty or longer than kMaxBlockSize.
  bool Store(int slot, std::vector<uint8_t> block);
  // Copies `size` bytes from `data` into the slot, as Store. An allocation failure leaves
  // the slot as it was and answers false.
  bool StoreCopy(int slot, const uint8_t* data, size_t size);
  // Frees the slot's record; true when there was one.
  bool Erase(int slot);
  void Clear();

 private:
  std::vector<std::optional<std::vector<uint8_t>>> slots_;
  uint16_t count_ = 0;
  uint64_t generation_ = NextGeneration();
};

}  // namespace sorcom
