// See file_system.h.
#include "platform/files/file_system.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace sorcom {

// Opens, creates, truncates and renames files through POSIX calls, and gives every ByteFile it
// hands out the fault hook in force at that moment. The hook is copied out under the mutex, so its
// methods run without the lock and the object outlives the call even if InstallFaults swaps it
// meanwhile. CreateNew and Rename ask the hook before touching the disk; Open and Rewrite only
// pass it on with the file.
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

namespace {

// Opens `path` for writing without following a link and without blocking; the descriptor
// when what it names passes `accept` (its mode), else -1 with kAccessDenied (or the cause).
int OpenForWriting(const std::string& path, bool (*accept)(mode_t), FileError* error) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // ELOOP: a link at the path; ENXIO: a FIFO that nobody reads.
    if (error != nullptr) {
      *error = FileErrorFromErrno(errno == ELOOP || errno == ENXIO ? EACCES : errno);
    }
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !accept(st.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
    ::close(fd);
    if (error != nullptr) *error = FileError::kAccessDenied;
    return -1;
  }
  if (error != nullptr) *error = FileError::kNone;
  return fd;
}

bool IsRegular(mode_t mode) { return S_ISREG(mode); }
bool IsDeviceOrFifo(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode); }

}  // namespace

std::unique_ptr<ByteFile> FileSystem::OpenInPlace(const std::string& path, FileError* error) {
  const int fd = OpenForWriting(path, &IsRegular, error);
  if (fd < 0) return nullptr;
  return Attach(std::unique_ptr<ByteFile>(new ByteFile(fd)));
}

std::unique_ptr<ByteFile> FileSystem::OpenDevice(const std::string& path, FileError* error) {
  const int fd = OpenForWriting(path, &IsDeviceOrFifo, error);
  if (fd < 0) return nullptr;
  return Attach(std::unique_ptr<ByteFile>(new ByteFile(fd)));
}

std::unique_ptr<ByteFile> FileSystem::CreateSpool(FileError* error) {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string dir = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
  int fd;
  do {
    fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) fd = ::memfd_create("sorcom-spool", MFD_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = FileErrorFromErrno(errno);
    return nullptr;
  }
  if (error != nullptr) *error = FileError::kNone;
  return Attach(std::unique_ptr<ByteFile>(new ByteFile(fd)));
}

bool FileSystem::SyncDirectory(const std::string& directory, FileError* error) {
  if (const std::shared_ptr<FileFaultHook> faults = hook()) {
    const FileError fault = faults->BeforeSyncDirectory(directory);
    if (fault != FileError::kNone) {
      if (error != nullptr) *error = fault;
      return false;
    }
  }
  int fd;
  do {
    fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (error != nullptr) *error = FileErrorFromErrno(errno);
    return false;
  }
  int r;
  do {
    r = ::fsync(fd);
  } while (r != 0 && errno == EINTR);
  const int e = errno;
  ::close(fd);
  // EINVAL and EROFS: a file system with nothing to sync for a directory.
  if (r != 0 && e != EINVAL && e != EROFS) {
    if (error != nullptr) *error = FileErrorFromErrno(e);
    return false;
  }
  if (error != nullptr) *error = FileError::kNone;
  return true;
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
