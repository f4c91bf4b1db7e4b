// ReplacingFile: the one way every writer (bank files, SYX files, sorcom.ini, state files,
// the tools' output files) puts a file in place of an old one.
//
// The target decides how:
// - a symbolic link is followed to the file it names (through a chain of links); that
//   file is the one replaced, the link stays;
// - a character device or a FIFO is written into as it is (nothing is renamed or cut:
//   /dev/null stays /dev/null); a FIFO that nobody reads, a socket, a block device and a
//   directory are refused with kAccessDenied;
// - an existing regular file the user may not write to (no write bit at all, or no write
//   access for this user) is refused with kAccessDenied and left untouched;
// - otherwise the new contents go to a temporary file in the target's directory, created
//   with O_EXCL|O_NOFOLLOW under an unpredictable short name (so a link planted in the
//   directory is never followed and any legal target name fits), given the old file's
//   mode and, where the process may set them, its owner and group, flushed and renamed
//   over the target on Commit, and the directory is synced after the rename, so a commit
//   that returned survives a crash; a failure at any step, or destruction without Commit,
//   removes the temporary file and leaves the old file;
// - where the directory cannot take a new file but the target exists and is writable, and
//   for a file with more than one hard link (so that its links stay one file), the target
//   is updated in place: the new contents are held in a spool file until Commit, which
//   first reserves room for them in the target and refuses (kDiskFull) when it cannot,
//   leaving the old file whole, and only then writes them over it and cuts it to length.
// A new file gets the usual mode of a new file (0666 less the umask, applied by the
// kernel at creation; the umask is never changed). All opens go through the FileSystem
// given, so its fault hook covers every step.
#pragma once

#include <memory>
#include <string>

#include "platform/files/byte_file.h"
#include "platform/files/file_system.h"

namespace sorcom {

class ReplacingFile {
 public:
  // Starts replacing `target`. Null with the cause in *error when the target is refused
  // or nothing can be opened for the new contents.
  static std::unique_ptr<ReplacingFile> Begin(FileSystem& files, const std::string& target,
                                              FileError* error);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Where the new contents are written.
  ByteFile& file() { return *file_; }
  // True when the target is updated in place (see above).
  bool in_place() const { return mode_ == Mode::kInPlace; }
  // Puts the new contents in place: renamed over the target (and the directory synced),
  // copied into it after the reserve, or flushed into the device. On failure the temporary
  // file is gone and the target is as it was (a device keeps what was written into it).
  bool Commit(FileError* error);

 private:
  enum class Mode { kRename, kInPlace, kDevice };
  ReplacingFile(FileSystem& files, Mode mode, std::string target, std::string temp,
                std::unique_ptr<ByteFile> file, std::unique_ptr<ByteFile> in_place);
  bool CommitInPlace(FileError* error);

  FileSystem& files_;
  Mode mode_;
  std::string target_;                  // the file replaced: links already followed
  std::string temp_;                    // the temporary file (kRename only)
  std::unique_ptr<ByteFile> file_;      // the new contents: temporary file, spool or device
  std::unique_ptr<ByteFile> in_place_;  // the target, open for writing (kInPlace only)
  bool committed_ = false;
};

// Writes `n` bytes as the whole new contents of `target` through a ReplacingFile.
bool ReplaceFileContents(FileSystem& files, const std::string& target, const void* data, size_t n,
                         FileError* error);

}  // namespace sorcom
