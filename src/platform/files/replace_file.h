// ReplacingFile: the one way every writer (bank files, SYX files, sorcom.ini, state files,
// the tools' output files) puts a file in place of an old one.
//
// The target decides how:
// - a symbolic link is followed to the file it names (through a chain of links); that
//   file is the one replaced, the link stays;
// - an existing regular file the user may not write to (no write bit at all, or no write
//   access for this user) is refused with kAccessDenied and left untouched;
// - otherwise the new contents go to a temporary file in the target's directory, created
//   with O_EXCL|O_NOFOLLOW under an unpredictable short name (so a link planted in the
//   directory is never followed and any legal target name fits), given the old file's
//   mode, flushed and renamed over the target on Commit; a failure at any step, or
//   destruction without Commit, removes the temporary file and leaves the old file;
// - where the directory cannot take a new file but the target exists and is writable,
//   the target itself is truncated and written in place (a failure then leaves it as far
//   as it was written).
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

  ByteFile& file() { return *file_; }
  // True when the target is being written in place (its directory takes no new file).
  bool in_place() const { return temp_.empty(); }
  // Flushes and closes the new contents and, unless written in place, renames them over
  // the target. On failure the temporary file is gone and the target is untouched.
  bool Commit(FileError* error);

 private:
  ReplacingFile(FileSystem& files, std::string target, std::string temp,
                std::unique_ptr<ByteFile> file);
  FileSystem& files_;
  std::string target_;  // the file replaced: links already followed
  std::string temp_;    // empty when writing in place
  std::unique_ptr<ByteFile> file_;
  bool committed_ = false;
};

// Writes `n` bytes as the whole new contents of `target` through a ReplacingFile.
bool ReplaceFileContents(FileSystem& files, const std::string& target, const void* data, size_t n,
                         FileError* error);

}  // namespace sorcom
