// See midi_stream_parser.h.
#include "platform/midi/midi_stream_parser.h"

#include <algorithm>
#include <utility>

namespace sorcom {
namespace {

constexpr uint8_t kSysexStart = 0xF0;
constexpr uint8_t kSysexEnd = 0xF7;
constexpr uint8_t kDownloadPrefix[] = {0xF0, 0x07, 0x21, 0x01, 0x05};
constexpr size_t kDownloadHeaderSize = 12;  // the prefix and 7 packed bytes

// The announced length of a download header: the packed bytes are one bit stream, most
// significant bit first, in 7-bit groups; the unpacked header is {u16 number, u32 length}.
uint64_t DownloadLength(const uint8_t* packed) {
  uint8_t header[6] = {};
  unsigned bits = 0;
  uint32_t acc = 0;
  size_t out = 0;
  for (size_t k = 0; k < 7 && out < sizeof(header); ++k) {
    acc = (acc << 7) | (packed[k] & 0x7F);
    bits += 7;
    if (bits >= 8) {
      bits -= 8;
      header[out++] = static_cast<uint8_t>(acc >> bits);
      acc &= (1u << bits) - 1;
    }
  }
  return static_cast<uint64_t>(header[2]) | (static_cast<uint64_t>(header[3]) << 8) |
         (static_cast<uint64_t>(header[4]) << 16) | (static_cast<uint64_t>(header[5]) << 24);
}

}  // namespace

int MidiDataBytes(uint8_t status) {
  if (status == kSysexStart || status == kSysexEnd) return -1;
  if (status >= 0xF8) return 0;
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 1;
    case 0xF0:
      return status == 0xF1 || status == 0xF3 ? 1 : status == 0xF2 ? 2 : 0;
    default:
      return 2;
  }
}

MidiStreamParser::MidiStreamParser(size_t max_sysex, bool recognise_downloads, Sink sink)
    : max_sysex_(max_sysex), downloads_(recognise_downloads), sink_(std::move(sink)) {}

void MidiStreamParser::Reset() {
  running_ = 0;
  have_ = 0;
  in_sysex_ = false;
  overflow_ = false;
  sysex_size_ = 0;
  raw_left_ = 0;
  raw_done_ = false;
  sysex_.clear();
}

void MidiStreamParser::Feed(const uint8_t* data, size_t size) {
  size_t i = 0;
  while (i < size) {
    if (in_sysex_ && raw_left_ > 0) {
      // Raw download bytes: whatever their values, as many as this read holds.
      const size_t take = static_cast<size_t>(std::min<uint64_t>(raw_left_, size - i));
      const size_t keep = overflow_ ? 0 : std::min(take, max_sysex_ - sysex_.size());
      sysex_.insert(sysex_.end(), data + i, data + i + keep);
      if (keep < take) overflow_ = true;
      sysex_size_ += take;
      raw_left_ -= take;
      raw_done_ = raw_left_ == 0;
      i += take;
      continue;
    }
    const uint8_t b = data[i++];
    if (b >= 0xF8) {
      if (sink_.short_message) sink_.short_message(b);
    } else if (in_sysex_) {
      SysexByte(b);
    } else if (b & 0x80) {
      Status(b);
    } else {
      Data(b);
    }
  }
}

void MidiStreamParser::Status(uint8_t b) {
  have_ = 0;
  if (b == kSysexStart) {
    running_ = 0;
    in_sysex_ = true;
    overflow_ = false;
    raw_done_ = false;
    sysex_.clear();
    sysex_size_ = 0;
    SysexByte(b);
    return;
  }
  if (b == kSysexEnd) {  // an end with no start
    running_ = 0;
    return;
  }
  const int needs = MidiDataBytes(b);
  if (needs == 0) {  // a one-byte system common message
    running_ = 0;
    if (sink_.short_message) sink_.short_message(b);
    return;
  }
  running_ = b;
}

void MidiStreamParser::Data(uint8_t b) {
  if (running_ == 0) return;  // no status to belong to
  data_[have_++] = b;
  if (static_cast<int>(have_) < MidiDataBytes(running_)) return;
  uint32_t message = running_;
  for (size_t k = 0; k < have_; ++k) message |= static_cast<uint32_t>(data_[k]) << (8 * (k + 1));
  have_ = 0;
  // Only channel messages run on; a system common message is used up.
  if (running_ >= 0xF0) running_ = 0;
  if (sink_.short_message) sink_.short_message(message);
}

void MidiStreamParser::SysexByte(uint8_t b) {
  if (b == kSysexEnd) {
    if (!overflow_ && sysex_.size() < max_sysex_) {
      sysex_.push_back(b);
    } else {
      overflow_ = true;
    }
    EndSysex(true);
    return;
  }
  if (raw_done_ || ((b & 0x80) != 0 && sysex_size_ > 0)) {
    // Interrupted: drop what came so far and take the byte afresh.
    EndSysex(false);
    if (b & 0x80) {
      Status(b);
    } else {
      Data(b);
    }
    return;
  }
  ++sysex_size_;
  if (!overflow_ && sysex_.size() < max_sysex_) {
    sysex_.push_back(b);
  } else {
    overflow_ = true;
  }
  if (downloads_ && sysex_size_ == kDownloadHeaderSize && AtDownloadHeader()) {
    raw_left_ = DownloadLength(sysex_.data() + sizeof(kDownloadPrefix));
    raw_done_ = raw_left_ == 0;
  }
}

bool MidiStreamParser::AtDownloadHeader() const {
  return sysex_.size() >= kDownloadHeaderSize &&
         std::equal(std::begin(kDownloadPrefix), std::end(kDownloadPrefix), sysex_.begin());
}

void MidiStreamParser::EndSysex(bool complete) {
  if (complete && !overflow_) {
    if (sink_.sysex) sink_.sysex(sysex_.data(), sysex_.size());
  } else {
    ++dropped_;
  }
  in_sysex_ = false;
  overflow_ = false;
  raw_left_ = 0;
  raw_done_ = false;
  sysex_size_ = 0;
  sysex_.clear();
}

}  // namespace sorcom
