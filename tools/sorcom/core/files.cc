// Whole files (see files.h).
#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "failure.h"
#include "platform/files/replace_file.h"

namespace sorcom_tool::core {

void RequireReadableFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw Failure(path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw Failure(path + ": not a regular file");
  if (access(path.c_str(), R_OK) != 0) throw Failure(path + ": " + std::strerror(errno));
}

Bytes ReadFileBytes(const std::string& path, size_t limit) {
  RequireReadableFile(path);
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Failure(path + ": " + std::strerror(errno));
  Bytes bytes;
  uint8_t buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      throw Failure(path + ": " + std::strerror(err));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buf, buf + n);
    if (bytes.size() > limit) {
      close(fd);
      throw Failure(path + ": larger than any item record (" + std::to_string(limit) + " bytes)");
    }
  }
  close(fd);
  return bytes;
}

void WriteFileBytes(const std::string& path, const Bytes& bytes) {
  sorcom::FileError error = sorcom::FileError::kNone;
  if (!sorcom::ReplaceFileContents(sorcom::DefaultFileSystem(), path, bytes.data(), bytes.size(),
                                   &error)) {
    throw Failure(path + ": " + sorcom::FileErrorText(error));
  }
}

}  // namespace sorcom_tool::core
