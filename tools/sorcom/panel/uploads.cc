// Stored uploads and downloads of the panel (see uploads.h).
#include "uploads.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "guard.h"
#include "readable_name.h"

namespace sorcom_panel {
namespace {

constexpr const char kRunPrefix[] = "run-";
constexpr const char kLockName[] = ".lock";

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error(path + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw std::runtime_error(path + ": not a directory");
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

// Whether a process holds the lock of run directory `dir` (a directory without one is
// the old layout, left by an earlier panel: not held).
bool Held(const std::string& dir) {
  const int fd = open((dir + "/" + kLockName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return held;
}

}  // namespace

Uploads::Uploads(std::string directory, sorcom::FileSystem& files)
    : directory_(std::move(directory)), files_(files) {}

Uploads::~Uploads() {
  if (!run_.empty()) RemoveTree(run_);
  if (lock_fd_ >= 0) close(lock_fd_);
}

std::string Uploads::CleanName(const std::string& name) {
  return sorcom_tool::core::ReadableName(name);
}

void Uploads::Begin() {
  const std::string root = directory_ + "/panel-uploads";
  MakeDirectory(directory_);
  MakeDirectory(root);
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
    const std::string path = entry.path().string();
    if (entry.is_symlink(ec) || !entry.is_directory(ec)) {
      std::filesystem::remove(entry.path(), ec);
      continue;
    }
    if (!Held(path)) RemoveTree(path);
  }
  run_ = root + "/" + kRunPrefix + NewToken().substr(0, 12);
  MakeDirectory(run_);
  lock_fd_ = open((run_ + "/" + kLockName).c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lock_fd_ < 0 || flock(lock_fd_, LOCK_EX | LOCK_NB) != 0)
    throw std::runtime_error(run_ + ": " + std::strerror(errno));
}

Uploads::Incoming::Incoming(Uploads& owner, std::string id, std::string dir, std::string path,
                            std::string name, std::unique_ptr<sorcom::ByteFile> file)
    : owner_(owner),
      id_(std::move(id)),
      dir_(std::move(dir)),
      path_(std::move(path)),
      name_(std::move(name)),
      file_(std::move(file)) {}

Uploads::Incoming::~Incoming() {
  if (file_ || failed_) Drop();
}

void Uploads::Incoming::Drop() {
  file_.reset();
  unlink(path_.c_str());
  rmdir(dir_.c_str());
}

bool Uploads::Incoming::Write(const void* data, size_t n) {
  if (!file_) return false;
  sorcom::FileError error = sorcom::FileError::kNone;
  if (!file_->Write(data, n, &error)) {
    failed_ = true;
    Drop();
    return false;
  }
  bytes_ += n;
  return true;
}

std::string Uploads::Incoming::Finish() {
  if (!file_) return "";
  sorcom::FileError error = sorcom::FileError::kNone;
  if (!file_->Flush(&error) || !file_->Close(&error)) {
    failed_ = true;
    Drop();
    return "";
  }
  file_.reset();
  std::lock_guard<std::mutex> lock(owner_.mu_);
  owner_.paths_[id_] = path_;
  return id_;
}

std::unique_ptr<Uploads::Incoming> Uploads::Start(const std::string& name) {
  if (run_.empty()) throw std::runtime_error("the panel keeps no uploads");
  const std::string id = NewToken();
  const std::string dir = run_ + "/" + id.substr(0, 12);
  MakeDirectory(dir);
  const std::string clean = CleanName(name);
  const std::string path = dir + "/" + clean;
  sorcom::FileError error = sorcom::FileError::kNone;
  std::unique_ptr<sorcom::ByteFile> file = files_.CreateNew(path, &error);
  if (file && !file->SetMode(0600, &error)) file.reset();
  if (!file) {
    unlink(path.c_str());
    rmdir(dir.c_str());
    throw std::runtime_error(clean + ": " + sorcom::FileErrorText(error));
  }
  return std::unique_ptr<Incoming>(new Incoming(*this, id, dir, path, clean, std::move(file)));
}

std::string Uploads::Store(const std::string& name, const std::string& body) {
  std::unique_ptr<Incoming> in = Start(name);
  const std::string clean = in->name();
  if (!in->Write(body.data(), body.size())) throw std::runtime_error(clean + ": not written");
  const std::string id = in->Finish();
  if (id.empty()) throw std::runtime_error(clean + ": not written");
  return id;
}

std::string Uploads::Path(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = paths_.find(id);
  return it == paths_.end() ? "" : it->second;
}

void Uploads::Remove(const std::string& id) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = paths_.find(id);
    if (it == paths_.end()) return;
    path = it->second;
    paths_.erase(it);
  }
  unlink(path.c_str());
  rmdir(std::filesystem::path(path).parent_path().c_str());
}

std::string Uploads::NewTemporaryPath(const std::string& stem, const std::string& extension) {
  if (run_.empty()) throw std::runtime_error("the panel keeps no files");
  return run_ + "/" + stem + "-" + NewToken().substr(0, 8) + extension;
}

std::string Uploads::SavedBankPath(const std::string& stem) {
  const std::string root = directory_ + "/panel-saved";
  MakeDirectory(directory_);
  MakeDirectory(root);
  return root + "/" + stem + ".sbf";
}

}  // namespace sorcom_panel
