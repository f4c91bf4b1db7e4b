// The byte-file layer for bank files and other raw files: open, create, seek, read and
// write over a POSIX file descriptor, each failure reported with its cause as a FileError.
// Reads may come up short at the end of the file (the count read tells); writes are all or
// failure. Interrupted system calls are retried. A ByteFile is move-only and closes its
// descriptor on destruction. Writers open their files through a FileSystem
// (platform/files/file_system.h), which tests can fault; Open and Create here never are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sorcom {

class FileFaultHook;
class FileSystem;

enum class FileError {
  kNone,
  kNotFound,      // no such file, or a directory of the path is missing
  kAccessDenied,  // read-only, no permission, or a directory where a file was expected
  kDiskFull,
  kTooManyOpen,
  kBadSeek,
  kEndOfFile,  // fewer bytes than demanded (Read without a count)
  kGeneric,
};

// A short English sentence naming the cause, e.g. "The disk is full."
const char* FileErrorText(FileError e);

// The cause behind an errno value.
FileError FileErrorFromErrno(int error_number);

class ByteFile {
 public:
  // Opens an existing file for reading. A directory is refused with kAccessDenied.
  static std::unique_ptr<ByteFile> Open(const std::string& path, FileError* error);
  // Creates the file, or truncates an existing one, for reading and writing.
  static std::unique_ptr<ByteFile> Create(const std::string& path, FileError* error);

  ByteFile(ByteFile&& other) noexcept;
  ByteFile& operator=(ByteFile&& other) noexcept;
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  ~ByteFile();

  // Reads up to n bytes. With `got` given, a short read at the end of the file is not an
  // error and *got tells how many bytes arrived. With `got` null all n bytes are demanded
  // and a short read fails with kEndOfFile. A read error fails with its cause; *got then
  // holds the bytes that did arrive.
  bool Read(void* buffer, size_t n, size_t* got, FileError* error);
  // Writes all n bytes or fails (ENOSPC gives kDiskFull).
  bool Write(const void* data, size_t n, FileError* error);
  // Moves to an absolute offset from the start. A negative offset gives kBadSeek.
  bool Seek(int64_t offset, FileError* error);
  // The current offset, or -1 when it cannot be told.
  int64_t Tell() const;
  // The file's size in bytes, or -1 when it cannot be told.
  int64_t Size() const;
  // Forces written data to the device (fsync). Devices that cannot sync count as flushed.
  bool Flush(FileError* error);
  // Closes the descriptor now, reporting a failure the close brings to light. Every other
  // call fails afterwards; the destructor closes silently when this was not called.
  bool Close(FileError* error);

  // Sets the permission bits (as chmod).
  bool SetMode(unsigned mode, FileError* error);
  // Sets the owner and group (as chown); false with the cause when the process may not.
  bool SetOwner(unsigned uid, unsigned gid, FileError* error);
  // Reserves room for the file to hold `length` bytes from its start, without changing its
  // size or contents: a full disk is found out before anything is written (kDiskFull).
  bool Reserve(uint64_t length, FileError* error);
  // Cuts (or extends with zeros) the file to `length` bytes.
  bool Truncate(uint64_t length, FileError* error);

 private:
  friend class FileSystem;
  explicit ByteFile(int fd) : fd_(fd) {}
  int fd_ = -1;
  std::shared_ptr<FileFaultHook> faults_;  // set by a FileSystem with a fault hook
};

}  // namespace sorcom
