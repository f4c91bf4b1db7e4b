// See file_system.h.
#include "platform/files/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

std::unique_ptr<ByteFile> FileSystem::CreateNew(const std::string& path, FileError* error) {
  if (const std::shared_ptr<FileFaultHook> faults = hook()) {
    const FileError fault = faults->BeforeCreate(path);
    if (fault != FileError::kNone) {
      if (error != nullptr) *error = fault;
      return nullptr;
    }
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (error != nullptr)
      *error = errno == EEXIST ? FileError::kGeneric : FileErrorFromErrno(errno);
    return nullptr;
  }
  if (error != nullptr) *error = FileError::kNone;
  return Attach(std::unique_ptr<ByteFile>(new ByteFile(fd)));
}

std::unique_ptr<ByteFile> FileSystem::Rewrite(const std::string& path, FileError* error) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (error != nullptr) *error = FileErrorFromErrno(errno == ELOOP ? EACCES : errno);
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    if (error != nullptr) *error = FileError::kAccessDenied;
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

}  // namespace sorcom
