// Turns a MIDI byte stream, arriving in reads cut anywhere, into the messages a MIDI
// input reports: short messages and complete SysEx messages.
//
//  - Channel messages take their data bytes after a status byte; running status repeats
//    the last channel status for further data bytes. System common messages (F1-F6)
//    clear running status; F6 is a one-byte message.
//  - Real-time bytes (F8-FF) are one-byte short messages wherever they come, inside a
//    channel message or a SysEx too, and disturb neither.
//  - A SysEx runs from F0 to F7 and is reported whole, F0 and F7 included. Any other
//    status byte inside it interrupts it: the part so far is dropped and the byte is
//    taken as what it is (F0 starts the next SysEx). A SysEx longer than the limit is
//    dropped when it ends; its excess is never kept, so memory stays bounded whatever
//    arrives.
//  - Data bytes with no status to belong to are dropped; an F7 outside a SysEx too.
//  - With downloads recognised, the synth's sample-download message F0 07 21 01 05 takes
//    the announced number of raw bytes after its 7 packed header bytes (a u32 in the
//    unpacked header), whatever their values, before its F7; a byte other than F7 after
//    them interrupts it. Nothing but the synth's own input sees such a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace sorcom {

class MidiStreamParser {
 public:
  struct Sink {
    std::function<void(uint32_t message)> short_message;  // status, data1 << 8, data2 << 16
    std::function<void(const uint8_t* data, size_t size)> sysex;
  };
  MidiStreamParser(size_t max_sysex, bool recognise_downloads, Sink sink);

  void Feed(const uint8_t* data, size_t size);
  // Forgets a message in progress and running status.
  void Reset();

  // SysEx messages dropped so far: interrupted or too long.
  uint64_t dropped() const { return dropped_; }

 private:
  void Status(uint8_t b);
  void Data(uint8_t b);
  void SysexByte(uint8_t b);
  void EndSysex(bool complete);
  bool AtDownloadHeader() const;

  const size_t max_sysex_;
  const bool downloads_;
  Sink sink_;
  uint8_t running_ = 0;  // channel or system-common status awaiting data, 0: none
  uint8_t data_[2] = {0, 0};
  size_t have_ = 0;  // data bytes of the message in progress
  bool in_sysex_ = false;
  bool overflow_ = false;  // the SysEx in progress outgrew the limit
  size_t sysex_size_ = 0;  // bytes of the SysEx in progress, counted past the limit too
  uint64_t raw_left_ = 0;  // raw download bytes still to come
  bool raw_done_ = false;  // the download's raw bytes are complete: F7 must follow
  std::vector<uint8_t> sysex_;
  uint64_t dropped_ = 0;
};

// The number of data bytes a status byte takes (0 for real-time and one-byte messages),
// or -1 for F0 and F7, which are not short messages.
int MidiDataBytes(uint8_t status);

}  // namespace sorcom
