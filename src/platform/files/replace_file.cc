// See replace_file.h.
#include "platform/files/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/files/paths.h"

namespace sorcom {

std::string TemporaryPathBeside(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  const std::string dir = target.substr(0, target.find_last_of('/') + 1);
  return dir + "." + LastPathComponent(target) + ".tmp" + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1));
}

bool ReplaceWithTemporary(const std::string& temp, const std::string& target, bool written,
                          FileError* cause) {
  if (written) {
    struct stat st;
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      ::chmod(temp.c_str(), st.st_mode & 07777);
    }
    if (::rename(temp.c_str(), target.c_str()) == 0) return true;
    if (cause != nullptr) {
      *cause = FileErrorFromErrno(errno);
      if (*cause == FileError::kNone) *cause = FileError::kGeneric;
    }
  }
  ::unlink(temp.c_str());
  return false;
}

}  // namespace sorcom
