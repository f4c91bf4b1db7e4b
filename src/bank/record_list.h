// A dense list of a bank: the sample records or the alias records. Entries 0 to count - 1
// are in use, in the order in which they were added; removing an entry moves every later
// one down by one. The list holds at most kCapacity entries: adding to a full list adds
// nothing. A list made with a fixed record size (the alias table: 6 bytes) takes only
// blocks of exactly that size; any list takes only non-empty blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "bank/generation.h"

namespace sorcom {

class RecordList {
 public:
  static constexpr size_t kCapacity = 1024;

  // `fixed_size` 0: blocks of any non-zero size.
  explicit RecordList(size_t fixed_size = 0) : fixed_size_(fixed_size) {}

  uint16_t count() const { return static_cast<uint16_t>(entries_.size()); }
  bool full() const { return entries_.size() >= kCapacity; }

  // Entry i, or null / 0 when i is not below the count.
  const uint8_t* BlockAt(size_t i) const {
    return i < entries_.size() ? entries_[i].data() : nullptr;
  }
  // Entry i to change in place (counted as a change of the list).
  uint8_t* MutableBlockAt(size_t i) {
    if (i >= entries_.size()) return nullptr;
    generation_ = NextGeneration();
    return entries_[i].data();
  }
  size_t SizeAt(size_t i) const { return i < entries_.size() ? entries_[i].size() : 0; }

  // Appends a block; false (nothing added) when the list is full or the block is refused.
  bool Append(std::vector<uint8_t> block);
  // Appends a copy of `size` bytes; false also when the copy cannot be allocated.
  bool AppendCopy(const uint8_t* data, size_t size);
  // Puts `block` in place of entry i, keeping its position; false when there is no entry
  // i or the block is refused.
  bool ReplaceAt(size_t i, std::vector<uint8_t> block);
  // Removes entry i, keeping the order of the rest; false when there is no entry i.
  bool RemoveAt(size_t i);
  void Clear() {
    entries_.clear();
    generation_ = NextGeneration();
  }
  // Changes with every change of the list (generation.h); a copy keeps it.
  uint64_t generation() const { return generation_; }

 private:
  bool Accepts(size_t size) const;

  size_t fixed_size_;
  std::vector<std::vector<uint8_t>> entries_;
  uint64_t generation_ = NextGeneration();
};

}  // namespace sorcom
