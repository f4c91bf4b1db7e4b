// Stored uploads and downloads of the panel (see uploads.h).
#include "uploads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "guard.h"

namespace sorcom_panel {
namespace {

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error(path + ": " + std::strerror(errno));
  }
  struct stat st{};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) throw std::runtime_error(path + ": not a directory");
}

void WriteNew(const std::string& path, const std::string& body) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
  size_t at = 0;
  int err = 0;
  while (at < body.size()) {
    const ssize_t n = write(fd, body.data() + at, body.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      break;
    }
    at += static_cast<size_t>(n);
  }
  if (close(fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    unlink(path.c_str());
    throw std::runtime_error(path + ": " + std::strerror(err));
  }
}

}  // namespace

Uploads::Uploads(std::string directory) : directory_(std::move(directory)) {}

std::string Uploads::CleanName(const std::string& name) {
  std::string base = name;
  const size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  std::string out;
  for (const char c : base) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_' || c == ' ';
    out += plain ? c : '_';
    if (out.size() == 64) break;
  }
  while (!out.empty() && (out[0] == '.' || out[0] == ' ')) out.erase(0, 1);
  if (out.empty()) out = "upload";
  return out;
}

std::string Uploads::Store(const std::string& name, const std::string& body) {
  const std::string id = NewToken();
  const std::string root = directory_ + "/panel-uploads";
  MakeDirectory(directory_);
  MakeDirectory(root);
  const std::string dir = root + "/" + id.substr(0, 12);
  MakeDirectory(dir);
  const std::string path = dir + "/" + CleanName(name);
  WriteNew(path, body);
  std::lock_guard<std::mutex> lock(mu_);
  paths_[id] = path;
  return id;
}

std::string Uploads::Path(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = paths_.find(id);
  return it == paths_.end() ? "" : it->second;
}

std::string Uploads::NewDownloadPath(const std::string& stem, const std::string& extension) {
  const std::string root = directory_ + "/panel-saved";
  MakeDirectory(directory_);
  MakeDirectory(root);
  return root + "/" + stem + "-" + NewToken().substr(0, 8) + extension;
}

}  // namespace sorcom_panel
