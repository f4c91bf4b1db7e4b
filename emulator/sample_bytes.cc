// Sample memory: large samples in 2 MiB-aligned mappings of their own.
#include "emulator/sample_bytes.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "emulator/sample_memory.h"

namespace sorcom_emu {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundUp(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

uint8_t* Allocate(size_t bytes) {
  if (bytes < kHugePage) return static_cast<uint8_t*>(::operator new(bytes));
  const size_t length = RoundUp(bytes);
  // Mapped with a huge page to spare, then cut down to the aligned part.
  void* mapped =
      mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const uintptr_t end = aligned + length;
  if (start + length + kHugePage > end) {
    munmap(reinterpret_cast<void*>(end), start + length + kHugePage - end);
  }
  // Only advice: nothing changes where it is not taken.
  madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<uint8_t*>(aligned);
}

void Free(uint8_t* memory, size_t bytes) {
  if (memory == nullptr) return;
  if (bytes < kHugePage) {
    ::operator delete(memory);
  } else {
    munmap(memory, RoundUp(bytes));
  }
}

}  // namespace

SampleBytes SampleBytes::WithRoom(size_t capacity, SampleMemory* memory) {
  SampleBytes bytes;
  bytes.memory_ = memory;
  bytes.Reserve(capacity);
  return bytes;
}

SampleBytes::SampleBytes(const uint8_t* data, size_t size) {
  Reserve(size);
  Append(data, size);
}

SampleBytes::SampleBytes(SampleBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      memory_(std::exchange(other.memory_, nullptr)),
      in_memory_(std::exchange(other.in_memory_, false)) {}

SampleBytes& SampleBytes::operator=(SampleBytes other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
  std::swap(memory_, other.memory_);
  std::swap(in_memory_, other.in_memory_);
  return *this;
}

SampleBytes::~SampleBytes() { Release(); }

void SampleBytes::Release() {
  if (in_memory_) {
    memory_->Give(data_, capacity_);
  } else {
    Free(data_, capacity_);
  }
}

void SampleBytes::Reserve(size_t capacity) {
  if (capacity <= capacity_) return;
  uint8_t* block = memory_ != nullptr ? memory_->Take(capacity) : nullptr;
  const bool in_memory = block != nullptr;
  if (block == nullptr) block = Allocate(capacity);
  if (size_ > 0) std::memcpy(block, data_, size_);
  Release();
  data_ = block;
  capacity_ = capacity;
  in_memory_ = in_memory;
}

void SampleBytes::Append(const uint8_t* data, size_t size) {
  if (size == 0) return;
  if (size_ + size > capacity_) Reserve(std::max(size_ + size, 2 * capacity_));
  std::memcpy(data_ + size_, data, size);
  size_ += size;
}

}  // namespace sorcom_emu
