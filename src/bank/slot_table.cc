// Slot table storage: see slot_table.h.
#include "bank/slot_table.h"

#include <new>
#include <utility>

namespace sorcom {

bool SlotTable::Store(int slot, std::vector<uint8_t> block) {
  if (!InRange(slot) || block.empty() || block.size() > kMaxBlockSize) return false;
  if (!slots_[slot].has_value()) ++count_;
  slots_[slot] = std::move(block);
  generation_ = NextGeneration();
  return true;
}

bool SlotTable::StoreCopy(int slot, const uint8_t* data, size_t size) {
  // Checked here as well as in Store, so that a block bound to be refused is never allocated.
  if (data == nullptr || !InRange(slot) || size == 0 || size > kMaxBlockSize) return false;
  std::vector<uint8_t> block;
  try {
    block.assign(data, data + size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return Store(slot, std::move(block));
}

bool SlotTable::Erase(int slot) {
  if (!IsOccupied(slot)) return false;
  slots_[slot].reset();
  --count_;
  generation_ = NextGeneration();
  return true;
}

void SlotTable::Clear() {
  for (auto& slot : slots_) slot.reset();
  count_ = 0;
  generation_ = NextGeneration();
}

}  // namespace sorcom
