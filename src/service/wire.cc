// Frame I/O and the bounded value reader of the service's wire format.
#include "service/wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/coding.h"

namespace sorcom::service {

void Writer::U32(uint32_t v) {
  uint8_t field[4];
  EncodeFixed32(field, v);
  bytes_.insert(bytes_.end(), field, field + sizeof field);
}

// The low half goes first, matching how Reader::I64 joins the halves; -2 is sent as FE followed by
// seven FF bytes. The shift is done on the unsigned copy so that no sign bits are dragged in.
void Writer::I64(int64_t v) {
  const uint64_t u = static_cast<uint64_t>(v);
  U32(static_cast<uint32_t>(u));
  U32(static_cast<uint32_t>(u >> 32));
}

void Writer::Bytes(const void* data, size_t size) {
  U32(static_cast<uint32_t>(size));
  const auto* p = static_cast<const uint8_t*>(data);
  if (size != 0) bytes_.insert(bytes_.end(), p, p + size);
}

// A null pointer is the single byte 0, while a non-null empty block is 1 followed by a zero
// length, so the other side can tell the two apart.
void Writer::OptionalBytes(const void* data, size_t size) {
  U8(data != nullptr ? 1 : 0);
  if (data != nullptr) Bytes(data, size);
}

bool Reader::Need(size_t n) {
  // `pos_` never passes `size_`, so the subtraction cannot wrap, whereas `pos_ + n` could for a
  // huge `n`. With 10 bytes and `pos_` at 8, a request for 4 compares 2 < 4 and fails without
  // moving.
  if (!ok_ || size_ - pos_ < n) {
    ok_ = false;
    return false;
  }
  return true;
}

uint8_t Reader::U8() { return Need(1) ? data_[pos_++] : 0; }

uint32_t Reader::U32() {
  if (!Need(4)) return 0;
  const uint32_t v = DecodeFixed32(data_ + pos_);
  pos_ += 4;
  return v;
}

int64_t Reader::I64() {
  // Both halves are claimed at once, so a value cut short consumes nothing.
  if (!Need(8)) return 0;
  const uint64_t low = DecodeFixed32(data_ + pos_);
  const uint64_t high = DecodeFixed32(data_ + pos_ + 4);
  pos_ += 8;
  return static_cast<int64_t>(low | high << 32);
}

std::vector<uint8_t> Reader::Bytes(size_t limit) {
  const uint32_t size = U32();
  // The announced size is checked against the limit and the bytes present before anything is
  // allocated. If the length itself was missing, `size` is 0 and Need(0) still fails, because the
  // reader has already failed.
  if (size > limit || !Need(size)) {
    ok_ = false;
    return {};
  }
  std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + size);
  pos_ += size;
  return out;
}

std::string Reader::Text(size_t limit) {
  const std::vector<uint8_t> bytes = Bytes(limit);
  return std::string(bytes.begin(), bytes.end());
}

std::string_view Reader::TextView(size_t limit) {
  const uint32_t size = U32();
  if (size > limit || !Need(size)) {
    ok_ = false;
    return {};
  }
  const std::string_view out(reinterpret_cast<const char*>(data_ + pos_), size);
  pos_ += size;
  return out;
}

std::optional<std::vector<uint8_t>> Reader::OptionalBytes(size_t limit) {
  const uint8_t present = U8();
  if (present > 1) Fail();
  // nullopt stands for a null pointer and for a failed read alike; ok() tells which.
  if (present != 1 || !ok_) return std::nullopt;
  return Bytes(limit);
}

namespace {

// Writes the frame's length and its payload with one system call as a rule, without
// copying the payload; a partial write goes on from where it stopped.
bool WriteFrame(int fd, const uint8_t* header, size_t header_size, const uint8_t* payload,
                size_t payload_size) {
  iovec parts[2] = {{const_cast<uint8_t*>(header), header_size},
                    {const_cast<uint8_t*>(payload), payload_size}};
  size_t first = 0;
  while (first < 2) {
    msghdr message{};
    message.msg_iov = parts + first;
    message.msg_iovlen = 2 - first;
    ssize_t n = sendmsg(fd, &message, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // Skips the parts that went out whole, then trims the one cut short: with a 4-byte header, a
    // 10-byte payload and 9 bytes sent, the header is done and the next pass sends the payload's
    // last 5 bytes.
    while (first < 2 && static_cast<size_t>(n) >= parts[first].iov_len) {
      n -= static_cast<ssize_t>(parts[first].iov_len);
      ++first;
    }
    if (first < 2) {
      parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + n;
      parts[first].iov_len -= static_cast<size_t>(n);
    }
  }
  return true;
}

bool ReadAll(int fd, uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = recv(fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool SendFrame(int fd, const std::vector<uint8_t>& payload) {
  // The receiving side refuses a zero length, so an empty payload is never sent.
  if (payload.empty() || payload.size() > kMaxFrame) return false;
  uint8_t header[4];
  const uint32_t size = static_cast<uint32_t>(payload.size());
  EncodeFixed32(header, size);
  return WriteFrame(fd, header, sizeof header, payload.data(), payload.size());
}

bool ReceiveFrame(int fd, std::vector<uint8_t>& payload, uint32_t limit) {
  uint8_t header[4];
  if (!ReadAll(fd, header, sizeof header)) return false;
  const uint32_t size = DecodeFixed32(header);
  if (size == 0 || size > limit || size > kMaxFrame) return false;
  // The buffer is at most twice what arrived (plus one first step): each step reads at
  // most as much again as is already there.
  constexpr size_t kFirstStep = 64 * 1024;
  payload.clear();
  size_t have = 0;
  while (have < size) {
    // A 200 KiB payload arrives in steps of 64, 64 and 72 KiB.
    const size_t step = std::min<size_t>(size - have, std::max(kFirstStep, have));
    payload.resize(have + step);
    if (!ReadAll(fd, payload.data() + have, step)) return false;
    have += step;
  }
  return true;
}

bool FrameReader::WaitReadable(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{fd_, POLLIN, 0};
    const int rc = poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left.count(), 1 << 30)));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return true;  // the receive that follows reports it
  }
}

FrameReader::Got FrameReader::Next(std::vector<uint8_t>& payload, uint32_t limit,
                                   std::optional<std::chrono::steady_clock::time_point> deadline) {
  constexpr size_t kFirstStep = 64 * 1024;
  for (;;) {
    if (failed_) return Got::kEnd;
    // The length is taken off the buffer only once all 4 bytes are there, and `in_frame_` then
    // carries it over a timeout to the next call.
    if (!in_frame_ && end_ - start_ >= 4) {
      size_ = DecodeFixed32(buffer_ + start_);
      start_ += 4;
      if (size_ == 0 || size_ > limit || size_ > kMaxFrame) {
        failed_ = true;
        return Got::kEnd;
      }
      in_frame_ = true;
      pending_.clear();
    }
    if (in_frame_) {
      const size_t take = std::min<size_t>(end_ - start_, size_ - pending_.size());
      pending_.insert(pending_.end(), buffer_ + start_, buffer_ + start_ + take);
      start_ += take;
      if (pending_.size() == size_) {
        in_frame_ = false;
        // The swap hands over the payload without a copy and leaves the caller's old storage for
        // the next frame.
        payload.swap(pending_);
        return Got::kFrame;
      }
    }
    // More bytes are needed: what is left in the buffer is a part of a length.
    if (start_ == end_) start_ = end_ = 0;
    // At most 3 bytes are left here. Moving them to the front leaves room to receive into, so a
    // result of 0 below can only mean the end of the stream.
    if (start_ > 0) {
      std::copy(buffer_ + start_, buffer_ + end_, buffer_);
      end_ -= start_;
      start_ = 0;
    }
    // The deadline matters only when more bytes are needed: a frame already complete in the buffer
    // is returned even after it has passed.
    if (deadline && !WaitReadable(*deadline)) return Got::kTimeout;
    const size_t have = pending_.size();
    ssize_t n;
    // The buffer is empty at this point, so receiving past it keeps the byte order, and the step
    // stops at this frame's end. A shorter remainder goes through the buffer, which may also pick
    // up the start of the next frame.
    if (in_frame_ && size_ - have >= kBuffer) {
      // A large payload is received in place; each step reads at most as much again as
      // is already there, so the payload is at most twice what arrived (plus one step).
      const size_t step = std::min<size_t>(size_ - have, std::max(kFirstStep, have));
      pending_.resize(have + step);
      do {
        n = recv(fd_, pending_.data() + have, step, 0);
      } while (n < 0 && errno == EINTR);
      // Cut back to what really arrived, because the size of `pending_` is the count of payload
      // bytes received; an error's -1 counts as 0.
      pending_.resize(have + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    } else {
      do {
        n = recv(fd_, buffer_ + end_, kBuffer - end_, 0);
      } while (n < 0 && errno == EINTR);
      if (n > 0) end_ += static_cast<size_t>(n);
    }
    if (n <= 0) {
      failed_ = true;
      return Got::kEnd;
    }
  }
}

}  // namespace sorcom::service
