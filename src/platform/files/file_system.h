// The file layer of a platform: ByteFiles opened through it, the exclusive creation of a
// new file, renames, with an optional fault hook that tests install to make writes fail,
// the disk fill up, reads come up short or fail, a new file be refused, a flush, a rename
// or a directory's sync fail.
//
// Every reader and writer of a file (settings, bank files, WAV files, SYX files, state
// files) opens through a FileSystem (Platform::Files()), so that a test can fault it:
//
//   PosixPlatform platform(...);
//   auto faults = std::make_shared<testing::FaultyFiles>();  // tests/support/file_faults.h
//   faults->FailWrite(1);                                   // or DiskFullAfter(n), ...
//   platform.Files().InstallFaults(faults);
//   ... run the writer, check it failed and left the previous file intact ...
//   platform.Files().InstallFaults(nullptr);
//
// Without a hook a FileSystem behaves exactly as ByteFile's own Open and Create.
//
// Files written in place of an old one go through ReplacingFile (platform/files/replace_file.h),
// which opens everything through a FileSystem, so the hook covers every writer.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#include "platform/files/byte_file.h"

namespace sorcom {

// Consulted before each operation on a file opened through a FileSystem that has it. Each
// answers FileError::kNone to let the operation go ahead; any other value is the error
// the operation reports. Calls may come from several threads.
class FileFaultHook {
 public:
  virtual ~FileFaultHook() = default;
  // A write of `n` bytes. When failing, the first *partial bytes (0 unless set, at most
  // n) are written first, as a disk that fills up mid-write does.
  virtual FileError BeforeWrite(size_t n, size_t* partial) = 0;
  // A read of up to `n` bytes at `offset`. With kNone, *limit (n unless lowered) is the
  // most the read delivers: the file seems to end there.
  virtual FileError BeforeRead(int64_t offset, size_t n, size_t* limit) = 0;
  virtual FileError BeforeFlush() = 0;
  virtual FileError BeforeRename(const std::string& from, const std::string& to) = 0;
  // The reserve of room for `length` bytes (ByteFile::Reserve).
  virtual FileError BeforeReserve(uint64_t length) {
    (void)length;
    return FileError::kNone;
  }
  // The sync of a directory after a rename into it.
  virtual FileError BeforeSyncDirectory(const std::string& directory) {
    (void)directory;
    return FileError::kNone;
  }
  // The exclusive creation of a new file at `path` (CreateNew).
  virtual FileError BeforeCreate(const std::string& path) {
    (void)path;
    return FileError::kNone;
  }
};

class FileSystem {
 public:
  // As ByteFile::Open. Files are written only as new files (CreateNew, which the
  // replacing writer uses), in place through OpenInPlace, or into a device (OpenDevice).
  std::unique_ptr<ByteFile> Open(const std::string& path, FileError* error);
  // Creates a file that must not exist yet, with O_EXCL|O_NOFOLLOW: whatever is at the
  // path (a symbolic link included) is never opened, and gives kGeneric. Other errors as
  // ByteFile::Create. The mode is 0666 less the umask.
  std::unique_ptr<ByteFile> CreateNew(const std::string& path, FileError* error);
  // Opens an existing regular file for writing in place, its contents left as they are
  // until written, without following a symbolic link at the path (kAccessDenied for one,
  // or for anything but a regular file).
  std::unique_ptr<ByteFile> OpenInPlace(const std::string& path, FileError* error);
  // Opens an existing character device or FIFO for writing into as it is; anything else is
  // refused with kAccessDenied, and so is a FIFO that nobody reads (never waited on).
  std::unique_ptr<ByteFile> OpenDevice(const std::string& path, FileError* error);
  // A file without a name that holds bytes until they are copied elsewhere (in $TMPDIR,
  // else /tmp; in memory where neither takes one), gone once closed.
  std::unique_ptr<ByteFile> CreateSpool(FileError* error);
  // Renames `from` over `to` (atomic on one file system).
  bool Rename(const std::string& from, const std::string& to, FileError* error);
  // Forces a directory's entries to the device (after a rename into it), so the rename
  // survives a crash. A file system that cannot sync a directory counts as synced.
  bool SyncDirectory(const std::string& directory, FileError* error);

  // The hook for every file opened from now on and every rename; null removes it.
  void InstallFaults(std::shared_ptr<FileFaultHook> hook);

 private:
  std::shared_ptr<FileFaultHook> hook() const;
  std::unique_ptr<ByteFile> Attach(std::unique_ptr<ByteFile> file) const;

  mutable std::mutex mu_;
  std::shared_ptr<FileFaultHook> hook_;
};

// The file system of the process without faults (what ByteFile's own calls use).
FileSystem& DefaultFileSystem();

}  // namespace sorcom
