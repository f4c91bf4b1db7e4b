// See file_system.h.
#include "platform/files/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace sorcom {

std::shared_ptr<FileFaultHook> FileSystem::hook() const {
  std::lock_guard<std::mutex> guard(mu_);
  return hook_;
}

void FileSystem::InstallFaults(std::shared_ptr<FileFaultHook> hook) {
  std::lock_guard<std::mutex> guard(mu_);
  hook_ = std::move(hook);
}

std::unique_ptr<ByteFile> FileSystem::Attach(std::unique_ptr<ByteFile> file) const {
  if (file) file->faults_ = hook();
  return file;
}

std::unique_ptr<ByteFile> FileSystem::Open(const std::string& path, FileError* error) {
  return Attach(ByteFile::Open(path, error));
}

std::unique_ptr<ByteFile> FileSystem::Create(const std::string& path, FileError* error) {
  return Attach(ByteFile::Create(path, error));
}

std::unique_ptr<ByteFile> FileSystem::CreateNew(const std::string& path, FileError* error) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (error != nullptr) *error = errno == EEXIST ? FileError::kGeneric : FileErrorFromErrno(errno);
    return nullptr;
  }
  if (error != nullptr) *error = FileError::kNone;
  return Attach(std::unique_ptr<ByteFile>(new ByteFile(fd)));
}

bool FileSystem::Rename(const std::string& from, const std::string& to, FileError* error) {
  if (const std::shared_ptr<FileFaultHook> faults = hook()) {
    const FileError fault = faults->BeforeRename(from, to);
    if (fault != FileError::kNone) {
      if (error != nullptr) *error = fault;
      return false;
    }
  }
  if (::rename(from.c_str(), to.c_str()) != 0) {
    if (error != nullptr) *error = FileErrorFromErrno(errno);
    return false;
  }
  if (error != nullptr) *error = FileError::kNone;
  return true;
}

FileSystem& DefaultFileSystem() {
  static FileSystem* files = new FileSystem();  // never destroyed: used until exit
  return *files;
}

// ---- ReplacingFile.

ReplacingFile::ReplacingFile(FileSystem& files, std::string target, std::string temp,
                             std::unique_ptr<ByteFile> file)
    : files_(files), target_(std::move(target)), temp_(std::move(temp)), file_(std::move(file)) {}

ReplacingFile::~ReplacingFile() {
  if (committed_) return;
  file_.reset();
  ::unlink(temp_.c_str());
}

std::unique_ptr<ReplacingFile> ReplacingFile::Begin(FileSystem& files, const std::string& target,
                                                    FileError* error) {
  std::string real = target;
  // A symbolic link stays in place: the file it points to is replaced.
  std::error_code ec;
  if (std::filesystem::is_symlink(real, ec)) {
    const auto resolved = std::filesystem::weakly_canonical(real, ec);
    if (ec) {
      if (error != nullptr) *error = FileError::kNotFound;
      return nullptr;
    }
    real = resolved.string();
  }
  const std::filesystem::path real_path(real);
  const std::filesystem::path dir = real_path.parent_path();
  static std::atomic<unsigned> counter{0};
  std::unique_ptr<ByteFile> file;
  std::string temp;
  FileError cause = FileError::kGeneric;
  for (int attempt = 0; attempt < 100 && !file; ++attempt) {
    temp = (dir / ("." + real_path.filename().string() + ".tmp" + std::to_string(::getpid()) +
                   "." + std::to_string(counter++)))
               .string();
    file = files.CreateNew(temp, &cause);
    if (!file && cause != FileError::kGeneric) break;  // not a name clash: give up
  }
  if (!file) {
    if (error != nullptr) *error = cause;
    return nullptr;
  }
  // The new file keeps the old one's permissions.
  struct stat old_stat;
  if (::stat(real.c_str(), &old_stat) == 0 && !file->SetMode(old_stat.st_mode & 07777, error)) {
    file.reset();
    ::unlink(temp.c_str());
    return nullptr;
  }
  if (error != nullptr) *error = FileError::kNone;
  return std::unique_ptr<ReplacingFile>(
      new ReplacingFile(files, std::move(real), std::move(temp), std::move(file)));
}

bool ReplacingFile::Commit(FileError* error) {
  if (committed_ || !file_) {
    if (error != nullptr) *error = FileError::kGeneric;
    return false;
  }
  bool ok = file_->Flush(error);
  FileError close_error = FileError::kNone;
  const bool closed = file_->Close(&close_error);
  if (ok && !closed) {
    ok = false;
    if (error != nullptr) *error = close_error;
  }
  ok = ok && files_.Rename(temp_, target_, error);
  if (!ok) return false;  // the destructor removes the temporary file
  committed_ = true;
  return true;
}

}  // namespace sorcom
