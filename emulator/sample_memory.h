// The emulated synth's sample memory, as a synth has it: one region of the configured
// size, mapped once (address space only: a page comes when it is first written) and kept
// for the synth's life. Samples take blocks of it, first fit, in whole pages; a block
// given back keeps its pages, so the next sample written there costs no fresh memory for
// the kernel to clear. So what the region holds never passes its size, however many
// downloads come and go. Thread-safe.
//
// A new size takes effect once no block is out (the region is mapped again then, at the
// next take). A take that finds no free part large enough, or no region, gets nothing:
// the caller keeps that sample elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace sorcom_emu {

class SampleMemory {
 public:
  SampleMemory() = default;
  ~SampleMemory();
  SampleMemory(const SampleMemory&) = delete;
  SampleMemory& operator=(const SampleMemory&) = delete;

  void set_size(uint64_t bytes);
  // A block of at least `bytes` (more than 0), or null.
  uint8_t* Take(size_t bytes);
  // Gives back a block that Take handed out for `bytes`.
  void Give(uint8_t* block, size_t bytes);

 private:
  void Unmap();

  std::mutex mu_;
  uint64_t size_ = 0;        // the configured size
  uint8_t* base_ = nullptr;  // the region, once mapped
  size_t mapped_ = 0;        // its size (a whole number of pages)
  void* mapping_ = nullptr;  // what was mapped for it, alignment included
  size_t mapping_length_ = 0;
  std::map<size_t, size_t> free_;  // the free parts: offset, length
  size_t out_ = 0;                 // blocks out
};

}  // namespace sorcom_emu
