// See sample_memory.h.
#include "emulator/sample_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>

namespace sorcom_emu {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t PageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

// `bytes` rounded up to whole pages; 0 when that does not fit a size_t.
size_t WholePages(uint64_t bytes) {
  const uint64_t page = PageSize();
  if (bytes > SIZE_MAX - kHugePage) return 0;
  return static_cast<size_t>((bytes + page - 1) / page * page);
}

}  // namespace

SampleMemory::~SampleMemory() { Unmap(); }

void SampleMemory::Unmap() {
  if (mapping_ != nullptr) munmap(mapping_, mapping_length_);
  mapping_ = nullptr;
  mapping_length_ = 0;
  base_ = nullptr;
  mapped_ = 0;
  free_.clear();
}

void SampleMemory::set_size(uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  size_ = bytes;
  if (out_ == 0 && base_ != nullptr && WholePages(size_) != mapped_) Unmap();
}

uint8_t* SampleMemory::Take(size_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  const size_t need = WholePages(bytes);
  if (bytes == 0 || need == 0) return nullptr;
  if (base_ == nullptr) {
    const size_t length = WholePages(size_);
    if (length == 0) return nullptr;
    // Address space only, with a huge page to spare for aligning the start, so that the
    // region can lie in huge pages (one fault per 2 MiB the first time it is written).
    void* mapped = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    mapping_ = mapped;
    mapping_length_ = length + kHugePage;
    const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
    base_ = reinterpret_cast<uint8_t*>((start + kHugePage - 1) & ~(kHugePage - 1));
    mapped_ = length;
    madvise(base_, mapped_, MADV_HUGEPAGE);  // only advice
    free_ = {{0, mapped_}};
  }
  for (auto it = free_.begin(); it != free_.end(); ++it) {
    if (it->second < need) continue;
    const size_t offset = it->first;
    const size_t left = it->second - need;
    free_.erase(it);
    if (left > 0) free_.emplace(offset + need, left);
    ++out_;
    return base_ + offset;
  }
  return nullptr;
}

void SampleMemory::Give(uint8_t* block, size_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  size_t offset = static_cast<size_t>(block - base_);
  size_t length = WholePages(bytes);
  // Joined with the free parts on either side, so a large sample finds room again where
  // smaller ones were.
  auto next = free_.lower_bound(offset);
  if (next != free_.end() && offset + length == next->first) {
    length += next->second;
    next = free_.erase(next);
  }
  if (next != free_.begin()) {
    const auto before = std::prev(next);
    if (before->first + before->second == offset) {
      offset = before->first;
      length += before->second;
      free_.erase(before);
    }
  }
  free_.emplace(offset, length);
  if (--out_ == 0 && WholePages(size_) != mapped_) Unmap();
}

}  // namespace sorcom_emu
