// Reassembles the SysEx messages of one input port from its transmissions, which may cut
// a message anywhere. Outside a message only F0 matters (other bytes are dropped). Inside
// one, bytes up to F7 belong to it; real-time bytes (F8-FF) are skipped; F0 or any other
// status byte cuts the message off (it comes out incomplete; F0 then starts the next one).
//
// With downloads recognised, the message F0 07 21 01 05 switches to the sample-download
// stream after its 7 header bytes: the announced number of bytes (a u32 in the unpacked
// header) follows raw, whatever their values, and then F7 must come. Without that F7 the
// stream comes out incomplete and the byte is taken as the start of what follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorcom_emu {

struct ParsedMessage {
  std::vector<uint8_t> bytes;  // from F0 on; ends in F7 when complete
  bool complete;
};

class SysexStream {
 public:
  // Download header: F0 07 21 01 05 and 7 packed bytes of {u16 number, u32 length}.
  static constexpr size_t kDownloadHeaderSize = 12;

  explicit SysexStream(bool recognise_downloads) : downloads_(recognise_downloads) {}

  // Feeds one transmission; every message that ends in it is appended to `out`.
  void Feed(const uint8_t* data, size_t size, std::vector<ParsedMessage>* out);

  // The bytes of the message in progress (empty between messages).
  const std::vector<uint8_t>& pending() const { return pending_; }

 private:
  enum class State { kIdle, kMessage, kDownloadData, kDownloadEnd };

  void Idle(uint8_t b);
  void Finish(bool complete, std::vector<ParsedMessage>* out);
  bool IsDownloadPrefix() const;

  const bool downloads_;
  State state_ = State::kIdle;
  std::vector<uint8_t> pending_;
  uint64_t remaining_ = 0;  // raw download bytes still to come
};

}  // namespace sorcom_emu
