// See private_files.h.
#include "service/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sorcom::service {

bool MakePrivateDirectory(const std::string& dir, std::string& error) {
  if (dir.empty()) {
    error = "no directory";
    return false;
  }
  struct stat st {};
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    error = dir + " is not a directory";
    return false;
  }
  // The parents are ordinary directories (~/.local/state, say); only the last is ours.
  const size_t slash = dir.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    const std::string parent = dir.substr(0, slash);
    for (size_t at = 1; at <= parent.size(); ++at) {
      if (at == parent.size() || parent[at] == '/') {
        const std::string part = parent.substr(0, at);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
          error = "cannot create " + part + ": " + std::strerror(errno);
          return false;
        }
      }
    }
  }
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = dir + " is not a directory";
    return false;
  }
  return true;
}

bool MakePrivateFile(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  // Something is there already: a file (kept as it is), or a link the replacing file
  // follows.
  return errno == EEXIST;
}

}  // namespace sorcom::service
