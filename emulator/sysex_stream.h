// Reassembles the SysEx messages of one input port from its transmissions, which may cut
// a message anywhere. Outside a message only F0 matters (other bytes are dropped). Inside
// one, bytes up to F7 belong to it; real-time bytes (F8-FF) are skipped; F0 or any other
// status byte cuts the message off (it comes out incomplete; F0 then starts the next one).
//
// With downloads recognised, the message F0 07 21 01 05 switches to the sample-download
// stream after its 7 header bytes: the announced number of bytes (a u32 in the unpacked
// header) follows raw, whatever their values, and then F7 must come. Without that F7 the
// stream comes out incomplete (overrun) and the byte is taken as the start of what
// follows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sorcom_emu {

struct ParsedMessage {
  enum class End {
    kComplete,     // ends in F7
    kCutByStatus,  // a status byte other than F7 came inside the message
    kOverrun,      // a download stream not followed by F7 after its announced bytes
  };
  std::vector<uint8_t> bytes;  // from F0 on; ends in F7 when complete
  bool complete;
  End end;
  bool download;  // a sample-download stream (header, raw bytes, F7)
};

class SysexStream {
 public:
  // Download header: F0 07 21 01 05 and 7 packed bytes of {u16 number, u32 length}.
  static constexpr size_t kDownloadHeaderSize = 12;

  explicit SysexStream(bool recognise_downloads) : downloads_(recognise_downloads) {}

  // Feeds one transmission; every message that ends in it is appended to `out`. Returns
  // how many bytes came outside any message (real-time bytes not counted).
  size_t Feed(const uint8_t* data, size_t size, std::vector<ParsedMessage>* out);

  // The bytes of the message in progress (empty between messages).
  const std::vector<uint8_t>& pending() const { return pending_; }
  // Drops the message in progress and hands back its bytes; the stream is between
  // messages after.
  std::vector<uint8_t> Abort();
  // True when the message in progress is a sample-download stream.
  bool pending_is_download() const { return !pending_.empty() && IsDownloadPrefix(); }

 private:
  enum class State { kIdle, kMessage, kDownloadData, kDownloadEnd };

  bool Idle(uint8_t b);
  void Finish(ParsedMessage::End end, std::vector<ParsedMessage>* out);
  bool IsDownloadPrefix() const;

  const bool downloads_;
  State state_ = State::kIdle;
  std::vector<uint8_t> pending_;
  uint64_t remaining_ = 0;  // raw download bytes still to come
};

}  // namespace sorcom_emu
