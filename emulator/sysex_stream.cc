// SysEx reassembly per port, with the raw sample-download stream.
#include "emulator/sysex_stream.h"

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
            const std::vector<uint8_t> header =
                Unpack7(pending_.data() + sizeof(kDownloadPrefix),
                        kDownloadHeaderSize - sizeof(kDownloadPrefix), 6);
            remaining_ = GetU32(header, 2).value_or(0);
            state_ = remaining_ > 0 ? State::kDownloadData : State::kDownloadEnd;
          }
        }
        break;

      case State::kDownloadData: {
        // Raw sample bytes: take as many as this transmission holds, up to the announced end.
        const uint64_t take = remaining_ < size - i ? remaining_ : size - i;
        pending_.insert(pending_.end(), data + i, data + i + take);
        i += take;
        remaining_ -= take;
        if (remaining_ == 0) state_ = State::kDownloadEnd;
        break;
      }

      case State::kDownloadEnd:
        if (b == kSysexEnd) {
          pending_.push_back(b);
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

bool SysexStream::Idle(uint8_t b) {
  if (b >= 0xF8) return true;  // real time: allowed anywhere
  if (b != kSysexStart) return false;
  pending_.assign(1, b);
  state_ = State::kMessage;
  return true;
}

void SysexStream::Finish(ParsedMessage::End end, std::vector<ParsedMessage>* out) {
  const bool download = downloads_ && IsDownloadPrefix();
  out->push_back(
      ParsedMessage{std::move(pending_), end == ParsedMessage::End::kComplete, end, download});
  pending_.clear();
  state_ = State::kIdle;
  remaining_ = 0;
}

std::vector<uint8_t> SysexStream::Abort() {
  std::vector<uint8_t> dropped = std::move(pending_);
  pending_.clear();
  state_ = State::kIdle;
  remaining_ = 0;
  return dropped;
}

bool SysexStream::IsDownloadPrefix() const {
  if (pending_.size() < sizeof(kDownloadPrefix)) return false;
  for (size_t k = 0; k < sizeof(kDownloadPrefix); ++k) {
    if (pending_[k] != kDownloadPrefix[k]) return false;
  }
  return true;
}

}  // namespace sorcom_emu
