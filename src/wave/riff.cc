// Buffered RIFF chunk walking over std::FILE. See riff.h for the contract.
#include "wave/riff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/coding.h"
#include "platform/files/paths.h"

namespace sorcom {

namespace {

constexpr uint64_t kHeaderSize = 8;    // id and size
constexpr uint64_t kFormTypeSize = 4;  // after the header of a RIFF or LIST chunk

bool HasFormType(uint32_t id) { return id == kRiffChunkId || id == kListChunkId; }

}  // namespace

RiffReader::~RiffReader() { Close(); }

bool RiffReader::Open(const std::string& path) {
  Close();
  // Opened without blocking, so that a FIFO or device named as a sample file is refused
  // instead of waiting for a writer; only regular files go on (reads of a regular file
  // are not affected by O_NONBLOCK).
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) {
    // A stored name (perhaps "C:\SND\Piano.wav") is also found without regard to case.
    const std::string resolved = ResolveExistingPath(path);
    if (!resolved.empty()) fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  }
  if (fd < 0) return false;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    return false;
  }
  if (buffer_ == nullptr) buffer_ = std::make_unique<char[]>(kBufferSize);
  std::setvbuf(file, buffer_.get(), _IOFBF, kBufferSize);
  file_ = file;
  file_size_ = static_cast<uint64_t>(info.st_size);
  position_ = 0;
  file_position_ = 0;
  return true;
}

void RiffReader::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  file_size_ = 0;
  position_ = 0;
  file_position_ = 0;
}

bool RiffReader::SeekTo(uint64_t offset) {
  if (file_ == nullptr || offset > file_size_) return false;
  if (offset == file_position_) return true;
  if (fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return false;
  file_position_ = offset;
  return true;
}

size_t RiffReader::ReadAt(uint64_t offset, uint8_t* out, size_t n) {
  if (n == 0 || !SeekTo(offset)) return 0;
  const size_t got = std::fread(out, 1, n, file_);
  if (got < n) std::clearerr(file_);
  file_position_ = offset + got;
  position_ = file_position_;
  return got;
}

bool RiffReader::Descend(const RiffChunk* parent, RiffChunk* chunk) {
  if (file_ == nullptr) return false;
  const uint64_t start = position_;
  uint64_t limit = file_size_;
  if (parent != nullptr) {
    if (start < parent->data_offset) return false;
    limit = std::min(limit, parent->End());
  }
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
  position_ = chunk.End() + (chunk.size & 1u);
  return position_ <= file_size_;
}

}  // namespace sorcom
