// MIDI devices for driving the command catalogue with replies of the test's choosing:
// one main synth output and one synth input, nothing else. Each transmission on the
// output is recorded, and the next reply of the queue (cycling through it; a lone F7 when
// it is empty) is delivered to the input at once, on the sending thread, while the input
// is open and started. The transport registers its exchange before it sends, so the
// reply is the one that exchange receives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/midi/midi.h"

namespace sorcom::fuzz {

class ReplyMidi : public MidiSystem {
 public:
  // Replaces the queue and the record of transmissions.
  void Reset(std::vector<std::vector<uint8_t>> replies);
  // Every SysEx transmission since the last Reset.
  std::vector<std::vector<uint8_t>> sent() const;

  uint16_t NumOutDevices() override { return 1; }
  uint16_t NumInDevices() override { return 1; }
  uint16_t GetOutCaps(uint16_t device, uint8_t* record, size_t size) override;
  uint16_t GetInCaps(uint16_t device, uint8_t* record, size_t size) override;
  uint16_t OpenOut(MidiHandle* handle, uint16_t device, MidiCallback callback) override;
  uint16_t CloseOut(MidiHandle handle) override;
  uint16_t ResetOut(MidiHandle) override { return kMmNoError; }
  uint16_t ShortMsg(MidiHandle handle, uint32_t message) override;
  uint16_t LongMsg(MidiHandle handle, const uint8_t* data, size_t size) override;
  uint16_t OpenIn(MidiHandle* handle, uint16_t device, MidiCallback callback) override;
  uint16_t CloseIn(MidiHandle handle) override;
  uint16_t StartIn(MidiHandle handle) override;
  uint16_t StopIn(MidiHandle handle) override;
  uint16_t ResetIn(MidiHandle) override { return kMmNoError; }
  uint16_t GetInId(MidiHandle handle, uint16_t* device) override;

 private:
  static constexpr MidiHandle kOut = 1;
  static constexpr MidiHandle kIn = 2;

  mutable std::mutex mu_;
  bool out_open_ = false;
  bool in_open_ = false;
  bool in_started_ = false;
  MidiCallback in_callback_;
  std::vector<std::vector<uint8_t>> replies_;
  size_t next_ = 0;
  std::vector<std::vector<uint8_t>> sent_;
};

}  // namespace sorcom::fuzz
