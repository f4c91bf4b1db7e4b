// Buffered RIFF chunk walking over a ByteFile. See riff.h for the contract.
#include "wave/riff.h"

#include <algorithm>
#include <cstring>

#include "base/coding.h"

namespace sorcom {

namespace {

constexpr uint64_t kHeaderSize = 8;    // id and size
constexpr uint64_t kFormTypeSize = 4;  // after the header of a RIFF or LIST chunk

bool HasFormType(uint32_t id) { return id == kRiffChunkId || id == kListChunkId; }

}  // namespace

RiffReader::~RiffReader() { Close(); }

bool RiffReader::Open(const std::string& path, FileSystem& files) {
  Close();
  // The file layer refuses anything but a regular file without waiting on it (a FIFO or
  // device named as a sample file) and finds a stored name such as "C:\SND\Piano.wav"
  // without regard to case.
  FileError error = FileError::kNone;
  std::unique_ptr<ByteFile> file = files.Open(path, &error);
  if (!file) return false;
  const int64_t size = file->Size();
  if (size < 0) return false;
  if (buffer_ == nullptr) buffer_ = std::make_unique<uint8_t[]>(kBufferSize);
  file_ = std::move(file);
  file_size_ = static_cast<uint64_t>(size);
  return true;
}

void RiffReader::Close() {
  file_.reset();
  buffer_length_ = 0;
  buffer_start_ = 0;
  file_size_ = 0;
  position_ = 0;
  file_position_ = 0;
  read_failed_ = false;
}

bool RiffReader::ReadFile(uint64_t offset, uint8_t* out, size_t n, size_t* got) {
  *got = 0;
  FileError error = FileError::kNone;
  if (offset != file_position_) {
    if (!file_->Seek(static_cast<int64_t>(offset), &error)) {
      read_failed_ = true;
      return false;
    }
    file_position_ = offset;
  }
  const bool ok = file_->Read(out, n, got, &error);
  file_position_ += *got;
  if (!ok) read_failed_ = true;
  return ok;
}

size_t RiffReader::ReadAt(uint64_t offset, uint8_t* out, size_t n) {
  if (file_ == nullptr || n == 0 || offset > file_size_) return 0;
  size_t done = 0;
  while (done < n) {
    const uint64_t at = offset + done;
    if (at >= buffer_start_ && at < buffer_start_ + buffer_length_) {
      const size_t from = static_cast<size_t>(at - buffer_start_);
      const size_t take = std::min(n - done, buffer_length_ - from);
      std::memcpy(out + done, buffer_.get() + from, take);
      done += take;
      continue;
    }
    if (at >= file_size_) break;
    size_t got = 0;
    if (n - done >= kBufferSize) {
      const bool ok = ReadFile(at, out + done, n - done, &got);
      done += got;
      if (!ok || got == 0) break;
      continue;
    }
    buffer_length_ = 0;
    const bool ok = ReadFile(at, buffer_.get(), kBufferSize, &got);
    buffer_start_ = at;
    buffer_length_ = ok ? got : 0;
    if (!ok || got == 0) break;
  }
  position_ = offset + done;
  return done;
}

// Parses the chunk header at position_. On success position_ is left 8 bytes past the start, or 12
// for RIFF and LIST, whose form type is consumed too; on failure it returns to the start and
// *chunk is untouched.
bool RiffReader::Descend(const RiffChunk* parent, RiffChunk* chunk) {
  if (file_ == nullptr) return false;
  const uint64_t start = position_;
  uint64_t limit = file_size_;
  if (parent != nullptr) {
    if (start < parent->data_offset) return false;
    limit = std::min(limit, parent->End());
  }
  // The first test keeps the unsigned subtraction from wrapping. With limit 100 and start 96, only
  // 4 bytes remain, too few for a header.
  if (start > limit || limit - start < kHeaderSize) return false;

  uint8_t header[kHeaderSize + kFormTypeSize];
  if (ReadAt(start, header, kHeaderSize) != kHeaderSize) {
    position_ = start;
    return false;
  }
  RiffChunk found;
  found.id = DecodeFixed32(header);
  found.size = DecodeFixed32(header + 4);
  found.data_offset = start + kHeaderSize;
  if (HasFormType(found.id)) {
    if (limit - start < kHeaderSize + kFormTypeSize ||
        ReadAt(found.data_offset, header + kHeaderSize, kFormTypeSize) != kFormTypeSize) {
      position_ = start;
      return false;
    }
    found.form_type = DecodeFixed32(header + kHeaderSize);
  }
  *chunk = found;
  return true;
}

bool RiffReader::FindForm(uint32_t form_type, RiffChunk* chunk) {
  RiffChunk candidate;
  while (Descend(nullptr, &candidate)) {
    if (candidate.id == kRiffChunkId && candidate.form_type == form_type) {
      *chunk = candidate;
      return true;
    }
    if (!Ascend(candidate)) return false;
  }
  return false;
}

// Searches forward from position_, so siblings already passed are not seen again, and a failed
// search does not rewind. On a match position_ is inside the chunk, ready for Read.
bool RiffReader::FindChunk(const RiffChunk& parent, uint32_t id, RiffChunk* chunk) {
  RiffChunk candidate;
  while (Descend(&parent, &candidate)) {
    if (candidate.id == id) {
      *chunk = candidate;
      return true;
    }
    if (!Ascend(candidate)) return false;
  }
  return false;
}

uint64_t RiffReader::Available(const RiffChunk& chunk) const {
  if (file_ == nullptr || position_ < chunk.data_offset) return 0;
  // A header may claim more than the file holds: data at 44 with size 1000 in a 544-byte file
  // leaves 500 bytes.
  const uint64_t end = std::min(chunk.End(), file_size_);
  return position_ < end ? end - position_ : 0;
}

size_t RiffReader::Read(const RiffChunk& chunk, uint8_t* out, size_t n) {
  if (out == nullptr) return 0;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(n, Available(chunk)));
  return ReadAt(position_, out, want);
}

bool RiffReader::Ascend(const RiffChunk& chunk) {
  if (file_ == nullptr) return false;
  // Computed from the chunk, so it doesn't matter how much was read. Odd sizes carry a pad byte:
  // data at 20 with size 5 puts the next header at 26.
  position_ = chunk.End() + (chunk.size & 1u);
  return position_ <= file_size_;
}

}  // namespace sorcom
