// See usage_count.h.
#include "bank/usage_count.h"

#include <array>

#include "bank/item_record.h"

namespace sorcom {

namespace {

// One step of alias resolution for every sample-header number, built once per count so
// that a walk of every keymap entry does not scan the alias table for each entry. The
// first record for a number wins, as FindAlias finds it.
class Resolution {
 public:
  explicit Resolution(const CBank& bank) {
    for (int n = 0; n < CBank::kSampleHeaderSlots; ++n) target_[n] = n;
    std::array<bool, CBank::kSampleHeaderSlots> seen{};
    const RecordList& aliases = bank.aliases();
    for (size_t i = 0; i < aliases.count(); ++i) {
      AliasRecordView view{aliases.BlockAt(i), aliases.SizeAt(i)};
      auto alias = view.alias();
      auto target = view.target();
      if (!alias || !target || *alias >= CBank::kSampleHeaderSlots || seen[*alias]) continue;
      seen[*alias] = true;
      target_[*alias] = *target;
    }
  }
  int operator()(int number) const {
    return number >= 0 && number < CBank::kSampleHeaderSlots ? target_[number] : number;
  }
  bool IsAlias(int number) const { return (*this)(number) != number; }

 private:
  std::array<int, CBank::kSampleHeaderSlots> target_{};
};

// Calls `visit` with the number of every usage entry of the bank's keymaps.
template <typename Visit>
void ForEachEntry(const CBank& bank, Visit&& visit) {
  const SlotTable& keymaps = bank.keymaps();
  int visited = 0;
  for (int slot = 0; slot < CBank::kKeymapSlots && visited < keymaps.count(); ++slot) {
    if (!keymaps.IsOccupied(slot)) continue;
    ++visited;
    const ItemRecordView keymap = keymaps.ViewOf(slot);
    const size_t entries = keymap.usage_entry_count();
    for (size_t k = 0; k < entries; ++k) {
      auto number = keymap.entry_sample(k);
      if (!number) break;  // this and every later entry lie beyond the block
      visit(static_cast<int>(*number));
    }
  }
}

}  // namespace

int SampleHeaderUsageCount(const CBank& bank, int number) {
  int count = 0;
  ForEachEntry(bank, [&](int entry) { count += entry == number; });
  return count;
}

int SampleUsageCount(const CBank& bank, int number) {
  const Resolution resolve(bank);
  const int asked = resolve(number);
  int count = 0;
  ForEachEntry(bank, [&](int entry) { count += resolve(entry) == asked; });
  return count;
}

int AliasPlayCount(const CBank& bank, int number) {
  const Resolution resolve(bank);
  int count = 0;
  ForEachEntry(bank, [&](int entry) {
    count += entry != number && resolve.IsAlias(entry) && resolve(entry) == number;
  });
  return count;
}

}  // namespace sorcom
