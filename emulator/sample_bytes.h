// The bytes of one sample in the emulated synth's sample memory: a buffer of a fixed room
// filled by appending. A large sample lives in pages of its own, aligned to 2 MiB and
// asked to be backed by huge pages where the system has them: filling it then takes one
// page fault per 2 MiB instead of one per 4 KiB, which would otherwise cost as much as
// the copying itself. A small one is an ordinary allocation. Made with a sample memory
// (sample_memory.h), its room is a block of that memory, as long as one is free.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sorcom_emu {

class SampleMemory;

class SampleBytes {
 public:
  SampleBytes() = default;
  // Empty, with room for `capacity` bytes: in `memory` (which must outlive it) where it
  // has a block that large free, else on its own.
  static SampleBytes WithRoom(size_t capacity, SampleMemory* memory = nullptr);
  SampleBytes(const uint8_t* data, size_t size);
  SampleBytes(const SampleBytes& other) : SampleBytes(other.data_, other.size_) {}
  SampleBytes(SampleBytes&& other) noexcept;
  SampleBytes& operator=(SampleBytes other) noexcept;
  ~SampleBytes();

  // Appends within the room (the room grows when it must).
  void Append(const uint8_t* data, size_t size);

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  size_t capacity() const { return capacity_; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }

 private:
  void Reserve(size_t capacity);
  void Release();

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  SampleMemory* memory_ = nullptr;  // where the room is asked for first
  bool in_memory_ = false;          // the room is a block of memory_
};

}  // namespace sorcom_emu
