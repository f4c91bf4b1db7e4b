// Reassembles the SysEx messages of one input port from its transmissions, which may cut
// a message anywhere. Outside a message only F0 matters (other bytes are dropped). Inside
// one, bytes up to F7 belong to it; real-time bytes (F8-FF) are skipped; F0 or any other
// status byte cuts the message off (it comes out incomplete; F0 then starts the next one).
//
// With downloads recognised, the message F0 07 21 01 05 switches to the sample-download
// stream after its 7 header bytes: the announced number of bytes (a u32 in the unpacked
// header) follows raw, whatever their values, and then F7 must come. Without that F7 the
// stream comes out incomplete (overrun) and the byte is taken as the start of what
// follows. The sample bytes (the raw bytes before the last 16) go straight into a buffer
// of their own when the admit callback takes the stream, and are dropped as they come
// otherwise. The message itself keeps no more than `keep` bytes of a stream: its header,
// its first raw bytes, and its last 16 raw bytes and F7 (all of it when it fits). So a
// stream costs its sample and a bounded buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "emulator/sample_bytes.h"
#include "emulator/sample_memory.h"

namespace sorcom_emu {

struct ParsedMessage {
  enum class End {
    kComplete,     // ends in F7
    kCutByStatus,  // a status byte other than F7 came inside the message
    kOverrun,      // a download stream not followed by F7 after its announced bytes
  };
  // From F0 on; ends in F7 when complete. Of a long download stream, the start and the
  // end (see above).
  std::vector<uint8_t> bytes;
  bool complete;
  End end;
  bool download;    // a sample-download stream (header, raw bytes, F7)
  size_t size = 0;  // the length on the wire, header, raw bytes and F7 included
  // A taken download stream's bytes before its last 16, once the stream is complete.
  std::optional<SampleBytes> sample;
};

class SysexStream {
 public:
  // Download header: F0 07 21 01 05 and 7 packed bytes of {u16 number, u32 length}.
  static constexpr size_t kDownloadHeaderSize = 12;
  // The raw bytes at a stream's end that are no sample bytes.
  static constexpr size_t kDownloadTrailer = 16;

  // Asked when a download stream's header is complete, with the sample-header number and
  // the announced length (at least kDownloadTrailer): whether to keep its sample bytes.
  using Admit = std::function<bool(uint16_t number, uint32_t announced)>;

  // `keep`: at least kDownloadHeaderSize + kDownloadTrailer + 1.
  SysexStream(bool recognise_downloads, size_t keep)
      : downloads_(recognise_downloads), keep_(keep) {}
  void set_admit(Admit admit) { admit_ = std::move(admit); }
  // Where a taken stream's sample bytes go first (it must outlive the stream).
  void set_sample_memory(SampleMemory* memory) { memory_ = memory; }

  // Feeds one transmission; every message that ends in it is appended to `out`. Returns
  // how many bytes came outside any message (real-time bytes not counted).
  size_t Feed(const uint8_t* data, size_t size, std::vector<ParsedMessage>* out);

  // The bytes kept of the message in progress (empty between messages; of a download
  // stream, its header).
  const std::vector<uint8_t>& pending() const { return pending_; }
  // The length on the wire of the message in progress so far.
  size_t pending_size() const { return pending_.size() - kept_raw_ + raw_; }
  // Drops the message in progress and hands back what was kept of it (incomplete); the
  // stream is between messages after.
  ParsedMessage Abort();
  // True when the message in progress is a sample-download stream.
  bool pending_is_download() const { return !pending_.empty() && IsDownloadPrefix(); }

 private:
  enum class State { kIdle, kMessage, kDownloadData, kDownloadEnd };

  bool Idle(uint8_t b);
  void StartDownload();
  void TakeRaw(const uint8_t* data, size_t size);
  ParsedMessage Take(ParsedMessage::End end);
  void Finish(ParsedMessage::End end, std::vector<ParsedMessage>* out);
  bool IsDownloadPrefix() const;

  const bool downloads_;
  const size_t keep_;
  Admit admit_;
  SampleMemory* memory_ = nullptr;
  State state_ = State::kIdle;
  std::vector<uint8_t> pending_;
  // The download stream in progress.
  uint64_t announced_ = 0;
  uint64_t raw_ = 0;                   // raw bytes so far
  uint64_t kept_raw_ = 0;              // of them, at the end of pending_
  std::optional<SampleBytes> sample_;  // while taken
  std::vector<uint8_t> tail_;          // the last (up to 16) raw bytes
};

}  // namespace sorcom_emu
