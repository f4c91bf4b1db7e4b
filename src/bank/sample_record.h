// Sample records: which WAV file (or which channel of it) supplies the data of a sample
// header.
//
//   0  block size (u32): length of the file name + 17
//   4  sample-header number (u16)      6  bits per sample (8 or 16)
//   7  channel: 0 whole mono file, 1 left, 2 right of a stereo file
//   8  sample rate in Hz (u32)         12 frame count x bits per sample (u32)
//   16 the file name, NUL-terminated
//
// SampleRecordView reads a block of known length with every field checked against it;
// MakeSampleRecord builds one. The file name is the bytes from offset 16 up to the first
// NUL inside the block; a block without that terminator has no file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "base/coding.h"

namespace sorcom {

inline constexpr size_t kSampleRecordBlockSizeOffset = 0;
inline constexpr size_t kSampleRecordNumberOffset = 4;
inline constexpr size_t kSampleRecordBitsOffset = 6;
inline constexpr size_t kSampleRecordChannelOffset = 7;
inline constexpr size_t kSampleRecordRateOffset = 8;
inline constexpr size_t kSampleRecordLengthOffset = 12;
inline constexpr size_t kSampleRecordNameOffset = 16;
// Fixed part plus the file name's terminator: the block is the name length + 17.
inline constexpr size_t kSampleRecordOverhead = kSampleRecordNameOffset + 1;
// Sample records are stored with 16-bit lengths in bank files.
inline constexpr size_t kSampleRecordMaxSize = 0xFFFF;

struct SampleRecordView {
  const uint8_t* data = nullptr;
  size_t size = 0;

  std::optional<uint32_t> block_size() const {
    uint32_t v;
    if (!ReadU32(data, size, kSampleRecordBlockSizeOffset, &v)) return std::nullopt;
    return v;
  }
  std::optional<uint16_t> number() const {
    uint16_t v;
    if (!ReadU16(data, size, kSampleRecordNumberOffset, &v)) return std::nullopt;
    return v;
  }
  std::optional<uint8_t> bits_per_sample() const { return byte_at(kSampleRecordBitsOffset); }
  std::optional<uint8_t> channel() const { return byte_at(kSampleRecordChannelOffset); }
  std::optional<uint32_t> sample_rate() const { return word32_at(kSampleRecordRateOffset); }
  // Frame count x bits per sample, as computed when the record was made.
  std::optional<uint32_t> sample_length() const { return word32_at(kSampleRecordLengthOffset); }

  std::optional<std::string_view> file_name() const {
    if (data == nullptr || size <= kSampleRecordNameOffset) return std::nullopt;
    const void* end =
        std::memchr(data + kSampleRecordNameOffset, 0, size - kSampleRecordNameOffset);
    if (end == nullptr) return std::nullopt;
    size_t n =
        static_cast<size_t>(static_cast<const uint8_t*>(end) - (data + kSampleRecordNameOffset));
    return std::string_view(reinterpret_cast<const char*>(data + kSampleRecordNameOffset), n);
  }

  // The block's own size field equals the block's length, and the fixed fields are there.
  bool is_consistent() const {
    auto claimed = block_size();
    return claimed && size >= kSampleRecordNameOffset && *claimed == size;
  }

 private:
  std::optional<uint8_t> byte_at(size_t offset) const {
    uint8_t v;
    if (!ReadU8(data, size, offset, &v)) return std::nullopt;
    return v;
  }
  std::optional<uint32_t> word32_at(size_t offset) const {
    uint32_t v;
    if (!ReadU32(data, size, offset, &v)) return std::nullopt;
    return v;
  }
};

struct SampleRecordFields {
  uint16_t number = 0;
  uint8_t bits_per_sample = 0;
  uint8_t channel = 0;
  uint32_t sample_rate = 0;
  uint32_t sample_length = 0;
};

// A whole sample record for `file_name` (taken up to its first NUL). Empty when the
// record would be longer than kSampleRecordMaxSize.
inline std::vector<uint8_t> MakeSampleRecord(std::string_view file_name,
                                             const SampleRecordFields& fields) {
  size_t nul = file_name.find('\0');
  if (nul != std::string_view::npos) file_name = file_name.substr(0, nul);
  if (file_name.size() > kSampleRecordMaxSize - kSampleRecordOverhead) return {};
  std::vector<uint8_t> block(file_name.size() + kSampleRecordOverhead, 0);
  EncodeFixed32(block.data() + kSampleRecordBlockSizeOffset, static_cast<uint32_t>(block.size()));
  EncodeFixed16(block.data() + kSampleRecordNumberOffset, fields.number);
  block[kSampleRecordBitsOffset] = fields.bits_per_sample;
  block[kSampleRecordChannelOffset] = fields.channel;
  EncodeFixed32(block.data() + kSampleRecordRateOffset, fields.sample_rate);
  EncodeFixed32(block.data() + kSampleRecordLengthOffset, fields.sample_length);
  if (!file_name.empty()) {
    std::memcpy(block.data() + kSampleRecordNameOffset, file_name.data(), file_name.size());
  }
  return block;  // the terminator is the last, zeroed byte
}

}  // namespace sorcom
