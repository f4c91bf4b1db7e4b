// See file_faults.h.
#include "support/file_faults.h"

#include <algorithm>

namespace sorcom::testing {

// Counts on from the writes already seen: with three behind it, FailWrite(2) arms the fifth, and
// an nth of 1 means the very next write. Zero or less names a write already past, so it fails
// nothing.
void FaultyFiles::FailWrite(int nth, FileError error) {
  std::lock_guard<std::mutex> guard(mu_);
  fail_write_at_ = writes_ + nth;
  write_error_ = error;
}

void FaultyFiles::DiskFullAfter(uint64_t bytes) {
  std::lock_guard<std::mutex> guard(mu_);
  disk_room_ = bytes;
}

void FaultyFiles::EndReadsAt(int64_t offset) {
  std::lock_guard<std::mutex> guard(mu_);
  read_end_ = offset;
}

void FaultyFiles::FailReads(FileError error) {
  std::lock_guard<std::mutex> guard(mu_);
  read_error_ = error;
}

void FaultyFiles::FailFlush(FileError error) {
  std::lock_guard<std::mutex> guard(mu_);
  flush_error_ = error;
}

void FaultyFiles::FailRename(FileError error) {
  std::lock_guard<std::mutex> guard(mu_);
  rename_error_ = error;
}

void FaultyFiles::RefuseNewFiles(FileError error) {
  std::lock_guard<std::mutex> guard(mu_);
  create_error_ = error;
}

void FaultyFiles::FailDirectorySync(FileError error) {
  std::lock_guard<std::mutex> guard(mu_);
  sync_error_ = error;
}

void FaultyFiles::WatchCreates(std::function<void(const std::string& path)> watcher) {
  std::lock_guard<std::mutex> guard(mu_);
  create_watcher_ = std::move(watcher);
}

void FaultyFiles::Clear() {
  std::lock_guard<std::mutex> guard(mu_);
  writes_ = 0;
  bytes_ = 0;
  fail_write_at_.reset();
  write_error_ = FileError::kGeneric;
  disk_room_.reset();
  read_end_.reset();
  read_error_ = flush_error_ = rename_error_ = create_error_ = sync_error_ = FileError::kNone;
  events_.clear();
  create_watcher_ = nullptr;
}

int FaultyFiles::writes() const {
  std::lock_guard<std::mutex> guard(mu_);
  return writes_;
}

uint64_t FaultyFiles::bytes_written() const {
  std::lock_guard<std::mutex> guard(mu_);
  return bytes_;
}

FileError FaultyFiles::BeforeWrite(size_t n, size_t* partial) {
  std::lock_guard<std::mutex> guard(mu_);
  ++writes_;
  // Equality makes this fault fire once, as writes_ then moves past it. It returns before the disk
  // accounting, so the failed write uses no room and adds nothing to bytes_.
  if (fail_write_at_ && writes_ == *fail_write_at_) return write_error_;
  // With room for 10, a write of 6 leaves 4; a second write of 6 gets *partial = 4 and kDiskFull,
  // and the room stays 0 from then on. A write that fits exactly still succeeds.
  if (disk_room_ && n > *disk_room_) {
    *partial = static_cast<size_t>(*disk_room_);
    bytes_ += *disk_room_;
    disk_room_ = 0;
    return FileError::kDiskFull;
  }
  if (disk_room_) *disk_room_ -= n;
  bytes_ += n;
  return FileError::kNone;
}

FileError FaultyFiles::BeforeRead(int64_t offset, size_t n, size_t* limit) {
  std::lock_guard<std::mutex> guard(mu_);
  if (read_error_ != FileError::kNone) return read_error_;
  if (read_end_) {
    // With the end at 100, a read of 20 at offset 90 is limited to 10, and one at or past 100 to
    // 0.
    const int64_t left = std::max<int64_t>(0, *read_end_ - std::max<int64_t>(offset, 0));
    *limit = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(n)));
  }
  return FileError::kNone;
}

FileError FaultyFiles::BeforeFlush() {
  std::lock_guard<std::mutex> guard(mu_);
  return flush_error_;
}

FileError FaultyFiles::BeforeRename(const std::string&, const std::string& to) {
  std::lock_guard<std::mutex> guard(mu_);
  events_.push_back("rename " + to);
  return rename_error_;
}

FileError FaultyFiles::BeforeReserve(uint64_t length) {
  std::lock_guard<std::mutex> guard(mu_);
  return disk_room_ && length > *disk_room_ ? FileError::kDiskFull : FileError::kNone;
}

FileError FaultyFiles::BeforeSyncDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> guard(mu_);
  events_.push_back("sync " + directory);
  return sync_error_;
}

std::vector<std::string> FaultyFiles::events() const {
  std::lock_guard<std::mutex> guard(mu_);
  return events_;
}

FileError FaultyFiles::BeforeCreate(const std::string& path) {
  std::function<void(const std::string&)> watcher;
  FileError error;
  {
    std::lock_guard<std::mutex> guard(mu_);
    // Copied so that WatchCreates or Clear on another thread cannot replace the function while it
    // runs. It is called even when the creation is then refused.
    watcher = create_watcher_;
    error = create_error_;
  }
  if (watcher) watcher(path);  // without the lock: a watcher may use the files itself
  return error;
}

}  // namespace sorcom::testing
