// See file_lock.h. flock locks belong to the open file description, so two threads of one
// process exclude each other as two processes do, and closing the descriptor releases them.
#include "platform/files/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "base/ascii.h"

namespace sorcom {
namespace {

constexpr size_t kLongestName = 255;  // bytes of one path component

}  // namespace

std::string LockPathFor(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view dir =
      slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  std::string name = AsciiLowerCopy(path.substr(slash == std::string_view::npos ? 0 : slash + 1));
  if (name.size() + 6 > kLongestName) {
    // A name that leaves no room for the companion's dot and suffix: its start and a
    // hash of the whole, still the same for every spelling.
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    name = name.substr(0, kLongestName - 6 - 17) + "-" + hex;
  }
  return std::string(dir) + "." + name + ".lock";
}

FileLock::FileLock(std::string_view path, Mode mode) {
  const std::string lock_path = LockPathFor(path);
  const int flags = mode == kExclusive ? (O_RDWR | O_CREAT) : O_RDONLY;
  int fd;
  do {
    fd = ::open(lock_path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  int r;
  do {
    r = ::flock(fd, mode == kExclusive ? LOCK_EX : LOCK_SH);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    ::close(fd);
    return;
  }
  fd_ = fd;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace sorcom
