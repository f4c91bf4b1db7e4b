// See byte_ring.h.
#include "platform/midi/byte_ring.h"

#include <algorithm>
#include <cstring>

namespace sorcom {

// Copies bytes in and out around two running totals that are never wrapped; only the index into
// the buffer is taken modulo its size. Each side stores its own total last, after its copying is
// done.
bool ByteRing::Write(const void* bytes, size_t size) {
  if (size > WriteSpace()) return false;
  if (size == 0) return true;
  const uint64_t at = written_.load(std::memory_order_relaxed);
  const size_t start = static_cast<size_t>(at % data_.size());
  // With 8 bytes of storage, a total of 14 and 5 bytes to write, start is 6: two go at the end,
  // three at the front.
  const size_t first = std::min(size, data_.size() - start);
  const auto* in = static_cast<const uint8_t*>(bytes);
  std::memcpy(data_.data() + start, in, first);
  std::memcpy(data_.data(), in + first, size - first);
  written_.store(at + size, std::memory_order_release);
  return true;
}

size_t ByteRing::Peek(void* out, size_t size) const {
  size = std::min(size, ReadSpace());
  if (size == 0) return 0;
  const uint64_t at = read_.load(std::memory_order_relaxed);
  const size_t start = static_cast<size_t>(at % data_.size());
  const size_t first = std::min(size, data_.size() - start);
  auto* to = static_cast<uint8_t*>(out);
  std::memcpy(to, data_.data() + start, first);
  std::memcpy(to + first, data_.data(), size - first);
  return size;
}

size_t ByteRing::Read(void* out, size_t size) {
  size = std::min(size, ReadSpace());
  if (out != nullptr) Peek(out, size);
  read_.store(read_.load(std::memory_order_relaxed) + size, std::memory_order_release);
  return size;
}

}  // namespace sorcom
