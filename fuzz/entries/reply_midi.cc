// See reply_midi.h.
#include "fuzz/entries/reply_midi.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace sorcom::fuzz {
namespace {

constexpr std::string_view kOutName = "DMQ Pro Main Synth Out 1";
constexpr std::string_view kInName = "DMQ Pro Main Synth In 1";

// Builds the whole zero-filled record locally, then copies out at most the smaller of the caller's
// size and record_size. A short buffer therefore gets a truncated prefix and still kMmNoError;
// only a null record is refused. The name is copied without a terminator, so the zero fill
// supplies it.
uint16_t WriteCaps(std::string_view name, uint8_t* record, size_t size, size_t record_size) {
  if (record == nullptr) return kMmInvalidParam;
  uint8_t caps[kMidiOutCapsSize] = {};
  std::memcpy(caps + kMidiCapsNameOffset, name.data(), name.size());
  std::memcpy(record, caps, std::min(size, record_size));
  return kMmNoError;
}

}  // namespace

// Open and started state and the input callback survive this call, so replies can be swapped while
// the ports stay open.
void ReplyMidi::Reset(std::vector<std::vector<uint8_t>> replies) {
  std::lock_guard<std::mutex> guard(mu_);
  replies_ = std::move(replies);
  next_ = 0;
  sent_.clear();
}

std::vector<std::vector<uint8_t>> ReplyMidi::sent() const {
  std::lock_guard<std::mutex> guard(mu_);
  return sent_;
}

uint16_t ReplyMidi::GetOutCaps(uint16_t device, uint8_t* record, size_t size) {
  if (device != 0) return kMmBadDeviceId;
  return WriteCaps(kOutName, record, size, kMidiOutCapsSize);
}

uint16_t ReplyMidi::GetInCaps(uint16_t device, uint8_t* record, size_t size) {
  if (device != 0) return kMmBadDeviceId;
  if (size == 1) return kMmInvalidParam;  // no private driver commands here
  return WriteCaps(kInName, record, size, kMidiInCapsSize);
}

uint16_t ReplyMidi::OpenOut(MidiHandle* handle, uint16_t device, MidiCallback) {
  std::lock_guard<std::mutex> guard(mu_);
  if (device != 0) return kMmBadDeviceId;
  // One open at a time: a second open is refused and leaves *handle untouched until CloseOut.
  if (out_open_) return kMmAllocated;
  out_open_ = true;
  *handle = kOut;
  return kMmNoError;
}

uint16_t ReplyMidi::CloseOut(MidiHandle handle) {
  std::lock_guard<std::mutex> guard(mu_);
  if (handle != kOut || !out_open_) return kMmInvalidHandle;
  out_open_ = false;
  return kMmNoError;
}

// Short messages are only checked for a valid open handle; they are not recorded and use up no
// reply.
uint16_t ReplyMidi::ShortMsg(MidiHandle handle, uint32_t) {
  std::lock_guard<std::mutex> guard(mu_);
  return handle == kOut && out_open_ ? kMmNoError : kMmInvalidHandle;
}

uint16_t ReplyMidi::LongMsg(MidiHandle handle, const uint8_t* data, size_t size) {
  MidiCallback deliver;
  std::vector<uint8_t> reply{0xF7};
  {
    std::lock_guard<std::mutex> guard(mu_);
    if (handle != kOut || !out_open_) return kMmInvalidHandle;
    sent_.emplace_back(data, data + size);
    // With two replies queued, the third transmission has next_ at 2 and gets replies_[2 % 2], the
    // first again. The position advances even when the input is not listening, so that reply is
    // skipped.
    if (!replies_.empty()) reply = replies_[next_++ % replies_.size()];
    if (in_open_ && in_started_) deliver = in_callback_;
  }
  // Called after the lock is released, because mu_ is not recursive and a callback that re-enters
  // this object would otherwise deadlock. The message points into the local reply, so its bytes
  // last only until LongMsg returns.
  if (deliver) {
    MidiMessage message{MidiEvent::kInLongData, 0, reply.data(), reply.size()};
    deliver(kIn, message);
  }
  return kMmNoError;
}

uint16_t ReplyMidi::OpenIn(MidiHandle* handle, uint16_t device, MidiCallback callback) {
  std::lock_guard<std::mutex> guard(mu_);
  if (device != 0) return kMmBadDeviceId;
  if (in_open_) return kMmAllocated;
  in_open_ = true;
  // A newly opened input stays silent until StartIn.
  in_started_ = false;
  in_callback_ = std::move(callback);
  *handle = kIn;
  return kMmNoError;
}

uint16_t ReplyMidi::CloseIn(MidiHandle handle) {
  std::lock_guard<std::mutex> guard(mu_);
  if (handle != kIn || !in_open_) return kMmInvalidHandle;
  in_open_ = false;
  in_started_ = false;
  in_callback_ = nullptr;
  return kMmNoError;
}

uint16_t ReplyMidi::StartIn(MidiHandle handle) {
  std::lock_guard<std::mutex> guard(mu_);
  if (handle != kIn || !in_open_) return kMmInvalidHandle;
  in_started_ = true;
  return kMmNoError;
}

uint16_t ReplyMidi::StopIn(MidiHandle handle) {
  std::lock_guard<std::mutex> guard(mu_);
  if (handle != kIn || !in_open_) return kMmInvalidHandle;
  // The callback is kept, so StartIn resumes delivery without reopening.
  in_started_ = false;
  return kMmNoError;
}

uint16_t ReplyMidi::GetInId(MidiHandle handle, uint16_t* device) {
  std::lock_guard<std::mutex> guard(mu_);
  if (handle != kIn || !in_open_ || device == nullptr) return kMmInvalidHandle;
  *device = 0;
  return kMmNoError;
}

}  // namespace sorcom::fuzz
