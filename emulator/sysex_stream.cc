// SysEx reassembly per port, with the raw sample-download stream.
#include "emulator/sysex_stream.h"

#include <algorithm>

#include "emulator/le_bytes.h"
#include "emulator/seven_bit.h"

namespace sorcom_emu {

namespace {

constexpr uint8_t kSysexStart = 0xF0;
constexpr uint8_t kSysexEnd = 0xF7;
constexpr uint8_t kDownloadPrefix[] = {0xF0, 0x07, 0x21, 0x01, 0x05};
}  // namespace

size_t SysexStream::Feed(const uint8_t* data, size_t size, std::vector<ParsedMessage>* out) {
  using End = ParsedMessage::End;
  size_t stray = 0;
  size_t i = 0;
  while (i < size) {
    const uint8_t b = data[i];
    switch (state_) {
      case State::kIdle:
        if (!Idle(b)) ++stray;
        ++i;
        break;

      case State::kMessage:
        ++i;
        if (b == kSysexEnd) {
          pending_.push_back(b);
          Finish(End::kComplete, out);
        } else if (b >= 0xF8) {
          // Real-time bytes may interleave with a SysEx message and are not part of it.
        } else if (b >= 0x80) {
          Finish(End::kCutByStatus, out);
          if (!Idle(b)) ++stray;
        } else {
          pending_.push_back(b);
          if (downloads_ && pending_.size() == kDownloadHeaderSize && IsDownloadPrefix()) {
            StartDownload();
          }
        }
        break;

      case State::kDownloadData: {
        // Raw sample bytes: take as many as this transmission holds, up to the announced end.
        const uint64_t left = announced_ - raw_;
        const size_t take = static_cast<size_t>(std::min<uint64_t>(left, size - i));
        TakeRaw(data + i, take);
        i += take;
        if (raw_ == announced_) state_ = State::kDownloadEnd;
        break;
      }

      case State::kDownloadEnd:
        if (b == kSysexEnd) {
          Finish(End::kComplete, out);
          ++i;
        } else {
          // The stream ran past its announced length: drop it and read this byte afresh.
          Finish(End::kOverrun, out);
        }
        break;
    }
  }
  return stray;
}

void SysexStream::StartDownload() {
  const std::vector<uint8_t> header = Unpack7(pending_.data() + sizeof(kDownloadPrefix),
                                              kDownloadHeaderSize - sizeof(kDownloadPrefix), 6);
  announced_ = GetU32(header, 2).value_or(0);
  raw_ = 0;
  kept_raw_ = 0;
  tail_.clear();
  sample_.reset();
  if (announced_ >= kDownloadTrailer && admit_ &&
      admit_(GetU16(header, 0).value_or(0), static_cast<uint32_t>(announced_))) {
    // Taken: room for exactly the sample, so the bytes are copied once and never moved.
    sample_ = SampleBytes::WithRoom(static_cast<size_t>(announced_ - kDownloadTrailer), memory_);
  }
  state_ = announced_ > 0 ? State::kDownloadData : State::kDownloadEnd;
}

void SysexStream::TakeRaw(const uint8_t* data, size_t size) {
  // Raw bytes at positions below `first_tail` are sample bytes, the rest the trailer.
  const uint64_t first_tail = announced_ >= kDownloadTrailer ? announced_ - kDownloadTrailer : 0;
  const size_t to_sample =
      raw_ < first_tail ? static_cast<size_t>(std::min<uint64_t>(first_tail - raw_, size)) : 0;
  if (sample_ && to_sample > 0) sample_->Append(data, to_sample);
  // The message's own copy: its first raw bytes, as far as there is room before its end.
  const size_t room = keep_ - kDownloadTrailer - 1;
  if (pending_.size() < room) {
    const size_t n = std::min(room - pending_.size(), size);
    pending_.insert(pending_.end(), data, data + n);
    kept_raw_ += n;
  }
  // And its last raw bytes.
  if (size >= kDownloadTrailer) {
    tail_.assign(data + size - kDownloadTrailer, data + size);
  } else {
    tail_.insert(tail_.end(), data, data + size);
    if (tail_.size() > kDownloadTrailer) {
      tail_.erase(tail_.begin(), tail_.end() - static_cast<std::ptrdiff_t>(kDownloadTrailer));
    }
  }
  raw_ += size;
}

bool SysexStream::Idle(uint8_t b) {
  if (b >= 0xF8) return true;  // real time: allowed anywhere
  if (b != kSysexStart) return false;
  pending_.assign(1, b);
  state_ = State::kMessage;
  return true;
}

ParsedMessage SysexStream::Take(ParsedMessage::End end) {
  const bool download = downloads_ && IsDownloadPrefix();
  size_t size = pending_size();
  if (state_ == State::kDownloadData || state_ == State::kDownloadEnd) {
    // The stream's kept bytes: its header and first raw bytes, then the last raw bytes
    // not among those, and its F7 when it came.
    const size_t tail = static_cast<size_t>(std::min<uint64_t>(tail_.size(), raw_ - kept_raw_));
    pending_.insert(pending_.end(), tail_.end() - static_cast<std::ptrdiff_t>(tail), tail_.end());
    if (end == ParsedMessage::End::kComplete) {
      pending_.push_back(kSysexEnd);
      ++size;
    }
  }
  ParsedMessage m{std::move(pending_), end == ParsedMessage::End::kComplete, end, download, size,
                  std::nullopt};
  if (end == ParsedMessage::End::kComplete && state_ == State::kDownloadEnd) {
    m.sample = std::move(sample_);
  }
  pending_.clear();
  state_ = State::kIdle;
  announced_ = 0;
  raw_ = 0;
  kept_raw_ = 0;
  sample_.reset();
  tail_.clear();
  return m;
}

void SysexStream::Finish(ParsedMessage::End end, std::vector<ParsedMessage>* out) {
  out->push_back(Take(end));
}

ParsedMessage SysexStream::Abort() {
  ParsedMessage m = Take(ParsedMessage::End::kCutByStatus);
  m.complete = false;
  return m;
}

bool SysexStream::IsDownloadPrefix() const {
  if (pending_.size() < sizeof(kDownloadPrefix)) return false;
  for (size_t k = 0; k < sizeof(kDownloadPrefix); ++k) {
    if (pending_[k] != kDownloadPrefix[k]) return false;
  }
  return true;
}

}  // namespace sorcom_emu
