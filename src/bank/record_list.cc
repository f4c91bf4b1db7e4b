// Dense record lists: see record_list.h.
#include "bank/record_list.h"

#include <iterator>
#include <new>
#include <utility>

namespace sorcom {

// A `fixed_size_` of 0 admits blocks of any length except empty ones.
bool RecordList::Accepts(size_t size) const {
  if (size == 0) return false;
  return fixed_size_ == 0 || size == fixed_size_;
}

bool RecordList::Append(std::vector<uint8_t> block) {
  if (full() || !Accepts(block.size())) return false;
  try {
    entries_.push_back(std::move(block));
  } catch (const std::bad_alloc&) {
    return false;
  }
  generation_ = NextGeneration();
  return true;
}

// The tests run before the copy, so a refused block costs no allocation.
bool RecordList::AppendCopy(const uint8_t* data, size_t size) {
  if (data == nullptr || full() || !Accepts(size)) return false;
  std::vector<uint8_t> block;
  try {
    block.assign(data, data + size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return Append(std::move(block));
}

bool RecordList::ReplaceAt(size_t i, std::vector<uint8_t> block) {
  if (i >= entries_.size() || !Accepts(block.size())) return false;
  entries_[i] = std::move(block);
  generation_ = NextGeneration();
  return true;
}

bool RecordList::RemoveAt(size_t i) {
  if (i >= entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
  generation_ = NextGeneration();
  return true;
}

}  // namespace sorcom
