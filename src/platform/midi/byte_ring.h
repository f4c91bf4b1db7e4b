// A fixed-size byte ring for one writing thread and one reading thread (the JACK process
// callback on one side, a library or tool thread on the other). Once made it never locks,
// blocks or allocates; the two positions are atomics, so what the writer wrote before
// moving its position is seen whole by the reader that sees the new position.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorcom {

class ByteRing {
 public:
  // Holds `capacity` bytes.
  explicit ByteRing(size_t capacity) : data_(capacity) {}
  ByteRing(const ByteRing&) = delete;
  ByteRing& operator=(const ByteRing&) = delete;

  size_t capacity() const { return data_.size(); }
  // Writer side.
  size_t WriteSpace() const {
    return data_.size() -
           (written_.load(std::memory_order_relaxed) - read_.load(std::memory_order_acquire));
  }
  // Writes all `size` bytes, or nothing when they do not fit; true when written.
  bool Write(const void* bytes, size_t size);
  // Reader side.
  size_t ReadSpace() const {
    return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_relaxed);
  }
  // Copies up to `size` bytes out without taking them; the number copied.
  size_t Peek(void* out, size_t size) const;
  // Takes up to `size` bytes (into `out` unless it is null); the number taken.
  size_t Read(void* out, size_t size);
  // Forgets everything not yet read (reader side).
  void Clear() { read_.store(written_.load(std::memory_order_acquire), std::memory_order_release); }

 private:
  std::vector<uint8_t> data_;
  std::atomic<uint64_t> written_{0};  // bytes ever written
  std::atomic<uint64_t> read_{0};     // bytes ever read
};

}  // namespace sorcom
