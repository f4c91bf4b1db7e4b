// The directory check of output paths (see output_paths.h).
#include "output_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "failure.h"

namespace sorcom_tool {

void RequireOutputDirectory(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  const std::string dir = parent.empty() ? std::string(".") : parent.string();
  struct stat st {};
  std::string reason;
  if (stat(dir.c_str(), &st) != 0) {
    reason = errno == ENOENT ? "no directory " + dir : dir + ": " + std::strerror(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    reason = dir + " is not a directory";
  }
  if (!reason.empty()) throw Failure(path + ": cannot be written: " + reason);
}

}  // namespace sorcom_tool
