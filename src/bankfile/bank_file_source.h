// Positioned reads of an open bank file through a read-ahead window, so the many small
// records of a bank cost a few large reads instead of a seek and a read each. Every read
// names its absolute position; what it answers is exactly what the file holds there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/files/byte_file.h"

namespace sorcom {

class BankFileSource {
 public:
  enum class Status { kOk, kShort, kError };

  // `file` is open for reading; its size bounds every read.
  explicit BankFileSource(std::unique_ptr<ByteFile> file);

  // The file's size in bytes (0 when it cannot be told).
  uint64_t size() const { return size_; }
  // Bytes the file holds from `position` on.
  uint64_t Remaining(uint64_t position) const { return position < size_ ? size_ - position : 0; }

  // Reads n bytes at `position` into `out`: kOk when all arrived, kShort when the file
  // ends first (*got, when non-null, tells how many), kError for a failure of the file.
  Status ReadAt(uint64_t position, uint8_t* out, size_t n, size_t* got = nullptr);

  void Close();

 private:
  static constexpr size_t kWindow = 64 * 1024;

  std::unique_ptr<ByteFile> file_;
  uint64_t size_ = 0;
  std::vector<uint8_t> window_;
  uint64_t window_start_ = 0;  // file position of window_[0]
};

}  // namespace sorcom
