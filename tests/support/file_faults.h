// File fault injection for the tests of every writer (settings, bank files, SYX files).
// FaultyFiles is a fault hook for a platform's file layer (platform/files/file_system.h):
//
//   auto faults = std::make_shared<testing::FaultyFiles>();
//   faults->FailWrite(2);                      // the second write from now fails
//   platform.Files().InstallFaults(faults);    // a PosixPlatform (or a test platform)
//   EXPECT_FALSE(<the writer>);
//   EXPECT_EQ(dir.Read("the.file"), before);   // the previous file is intact
//   platform.Files().InstallFaults(nullptr);   // and the next write works again
//
// Faults: the n-th write fails (nothing of it written); the disk fills up after n more
// bytes (the write that crosses the limit writes what fits, then it and every later one
// report kDiskFull; a reserve of more room than is left fails with kDiskFull); reads see
// every file end at an offset (short reads); every read, flush, rename or directory sync
// fails; the directories take no new file (every exclusive creation is refused, as a
// directory the user may not write to does). A watcher sees the path of every exclusive
// creation just before it happens (to record the names, or to plant something there
// first). Several may be set at once; Clear removes them. The counters tell how many
// writes and bytes went through, so a test can first count a writer's writes and then
// fail each of them in turn; the events tell, in order, the renames ("rename TO") and the
// directory syncs ("sync DIR") asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace sorcom::testing {

class FaultyFiles : public FileFaultHook {
 public:
  void FailWrite(int nth, FileError error = FileError::kGeneric);
  void DiskFullAfter(uint64_t bytes);
  void EndReadsAt(int64_t offset);
  void FailReads(FileError error = FileError::kGeneric);
  void FailFlush(FileError error = FileError::kGeneric);
  void FailRename(FileError error = FileError::kGeneric);
  void RefuseNewFiles(FileError error = FileError::kAccessDenied);
  void FailDirectorySync(FileError error = FileError::kGeneric);
  void WatchCreates(std::function<void(const std::string& path)> watcher);
  void Clear();

  int writes() const;                       // write calls seen since the last Clear
  uint64_t bytes_written() const;           // bytes let through since the last Clear
  std::vector<std::string> events() const;  // since the last Clear

  FileError BeforeWrite(size_t n, size_t* partial) override;
  FileError BeforeRead(int64_t offset, size_t n, size_t* limit) override;
  FileError BeforeFlush() override;
  FileError BeforeRename(const std::string& from, const std::string& to) override;
  FileError BeforeCreate(const std::string& path) override;
  FileError BeforeReserve(uint64_t length) override;
  FileError BeforeSyncDirectory(const std::string& directory) override;

 private:
  mutable std::mutex mu_;
  int writes_ = 0;
  uint64_t bytes_ = 0;
  std::optional<int> fail_write_at_;  // in writes_ counting
  FileError write_error_ = FileError::kGeneric;
  std::optional<uint64_t> disk_room_;  // bytes that still fit
  std::optional<int64_t> read_end_;
  FileError read_error_ = FileError::kNone;
  FileError flush_error_ = FileError::kNone;
  FileError rename_error_ = FileError::kNone;
  FileError create_error_ = FileError::kNone;
  FileError sync_error_ = FileError::kNone;
  std::vector<std::string> events_;
  std::function<void(const std::string&)> create_watcher_;
};

}  // namespace sorcom::testing
