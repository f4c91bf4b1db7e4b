// Advisory locks between processes (and threads) that share a file, such as sorcom.ini
// shared with the other program. The lock lives on a companion file beside the shared
// one, "." + its name in lower case + ".lock" (so every spelling of the name takes the
// same lock; a name too long for that keeps its start and gets a hash of the whole),
// never on the shared file itself: that file is replaced by renaming, and a lock on a
// replaced file would guard nothing. The companion file is left in place.
//
// A writer holds the exclusive lock across reading, editing and renaming; a reader holds
// the shared lock while it reads. Taking a lock blocks until it is granted.
#pragma once

#include <string>
#include <string_view>

namespace sorcom {

// The companion lock file of `path`.
std::string LockPathFor(std::string_view path);

class FileLock {
 public:
  enum Mode { kShared, kExclusive };
  // Takes the lock of `path`. An exclusive lock creates the companion file when needed;
  // a shared one only uses an existing one. held() tells whether the lock was taken.
  FileLock(std::string_view path, Mode mode);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace sorcom
