// The emulated synth's traffic log: the messages it received, in the order they were
// complete, as a bounded ring. It keeps the latest kMaxEntries messages and at most
// kMaxBytes of their bytes; older ones make room and are gone. What is asked for is a
// copy of what it holds, so asking is bounded too.
//
// An entry keeps a message's bytes as they came, up to kMaxEntryBytes: of a longer one
// (a long sample-download stream, whose sample bytes are in the sample memory anyway) it
// keeps the start and the last kKeptEnd bytes (a stream's trailer and F7), and `size`,
// its length on the wire, tells how much more there was.
// Not thread-safe: the owning Synth serialises access.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace sorcom_emu {

enum class Port { kMain, kDaughter };

struct LoggedMessage {
  Port port;
  bool is_short;               // a short message: its 1-3 wire bytes
  std::vector<uint8_t> bytes;  // a SysEx message: from F0 to F7 (or as far as it came)
  // The synth did not act on it: a protocol violation (then `violation` says which), or
  // refused by a fault, or a download that did not fit the sample memory.
  bool discarded = false;
  std::string violation;
  size_t size = 0;  // its length on the wire (Add makes 0 bytes.size())
};

class TrafficLog {
 public:
  static constexpr size_t kMaxEntries = 16384;
  static constexpr size_t kMaxBytes = size_t{4} << 20;
  static constexpr size_t kMaxEntryBytes = size_t{256} << 10;
  static constexpr size_t kKeptEnd = 17;

  void Add(LoggedMessage message);
  std::vector<LoggedMessage> Copy() const { return {entries_.begin(), entries_.end()}; }
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (const LoggedMessage& m : entries_) visit(m);
  }
  void Clear();
  size_t size() const { return entries_.size(); }
  size_t bytes() const { return bytes_; }

 private:
  std::deque<LoggedMessage> entries_;
  size_t bytes_ = 0;  // of the messages kept
};

}  // namespace sorcom_emu
