// The service's wire format: frames of (u32 little-endian payload length, payload) on a
// Unix stream socket. A payload starts with its frame type; values are written by Writer
// and read back by Reader, which never reads past its payload: a value that is not there
// makes the reader fail, and a failed reader answers zeros and empty values from then on,
// so a malformed frame is detected once, at the end, by `ok()`.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorcom::service {

// Frame types.
enum class Frame : uint8_t {
  kHello = 1,     // client -> service: the first frame of a connection
  kWelcome = 2,   // service -> client: the answer to a hello
  kCall = 3,      // client -> service: run an export
  kReply = 4,     // service -> client: the export's answer
  kCallback = 5,  // service -> client: run a window procedure, a prompt or the pump
  kReturn = 6,    // client -> service: the callback's answer
  kRefused = 7,   // service -> client: in place of a welcome, why the connection is refused
};

// The largest frame either side accepts. Records are at most 64 KB; byte blocks handed to
// the emulated synths (a SYX file played back, a state file's worth of items) stay far
// below this.
inline constexpr uint32_t kMaxFrame = 64u << 20;

// The largest hello the service reads (a hello is a few dozen bytes).
inline constexpr uint32_t kMaxHello = 256;

class Writer {
 public:
  explicit Writer(Frame type) {
    bytes_.reserve(kFirstReserve);
    bytes_.push_back(static_cast<uint8_t>(type));
  }
  // Starts a new frame in the same storage (a thread answering call after call keeps one).
  void Reset(Frame type) {
    bytes_.clear();
    bytes_.push_back(static_cast<uint8_t>(type));
  }
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U32(uint32_t v);
  void I64(int64_t v);
  void U64(uint64_t v) { I64(static_cast<int64_t>(v)); }
  // A length-prefixed byte block.
  void Bytes(const void* data, size_t size);
  void Text(std::string_view text) { Bytes(text.data(), text.size()); }
  // A pointer that may be null: a presence byte, then the block when present.
  void OptionalBytes(const void* data, size_t size);
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  // Most frames (a call, a reply, a callback) fit in one allocation of this size.
  static constexpr size_t kFirstReserve = 128;
  std::vector<uint8_t> bytes_;
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit Reader(const std::vector<uint8_t>& payload) : Reader(payload.data(), payload.size()) {}
  uint8_t U8();
  uint32_t U32();
  int64_t I64();
  uint64_t U64() { return static_cast<uint64_t>(I64()); }
  // A block of at most `limit` bytes (longer ones fail the reader).
  std::vector<uint8_t> Bytes(size_t limit);
  std::string Text(size_t limit);
  // The same block without a copy: a view into the payload, valid while the payload is.
  std::string_view TextView(size_t limit);
  // A block written by OptionalBytes: nullopt when it was a null pointer.
  std::optional<std::vector<uint8_t>> OptionalBytes(size_t limit);
  void Fail() { ok_ = false; }
  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && pos_ == size_; }

 private:
  bool Need(size_t n);
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Blocking frame I/O on a connected socket; EINTR is retried. SendFrame writes the whole
// frame or fails (a peer that hung up gives false, never SIGPIPE). ReceiveFrame fails on
// end of file, an error, or a length of 0 or above `limit`; it reads nothing more after
// a refused length. The payload grows with the bytes that arrived, never to the
// announced length at once, so a peer that announces a large frame and sends little
// costs little memory.
bool SendFrame(int fd, const std::vector<uint8_t>& payload);
bool ReceiveFrame(int fd, std::vector<uint8_t>& payload, uint32_t limit = kMaxFrame);

// Buffered frame reading for a connection that carries frame after frame: one receive
// as a rule brings a whole small frame (length and payload together), and bytes that
// came with it stay for the next frame. The limits of ReceiveFrame hold: a length of 0
// or above the limit ends the stream (nothing more is read from it), and a large
// payload grows with the bytes that arrived. A wait bounded by a deadline that passes
// keeps what arrived of a frame, so the next Next goes on with it. One thread reads
// through a FrameReader at a time.
class FrameReader {
 public:
  enum class Got { kFrame, kEnd, kTimeout };
  explicit FrameReader(int fd) : fd_(fd) {}
  // The next frame's payload into `payload` (kFrame), or the end of the stream or a
  // refused length (kEnd), or, with a deadline, kTimeout when it passed first.
  Got Next(std::vector<uint8_t>& payload, uint32_t limit = kMaxFrame,
           std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
  // Whether bytes of a next frame have arrived that Next has not handed out yet.
  bool Pending() const { return in_frame_ || end_ > start_; }
  // The memory held for the payload of a frame in progress.
  size_t Reserved() const { return pending_.capacity(); }

 private:
  // Waits until the socket has bytes or the deadline passed (false).
  bool WaitReadable(std::chrono::steady_clock::time_point deadline);
  static constexpr size_t kBuffer = 4096;
  const int fd_;
  uint8_t buffer_[kBuffer];
  size_t start_ = 0, end_ = 0;  // the bytes received and not handed out
  bool failed_ = false;         // a refused length or the end was seen
  bool in_frame_ = false;       // the length of `pending_` is known: `size_`
  uint32_t size_ = 0;
  std::vector<uint8_t> pending_;
};

}  // namespace sorcom::service
