// See byte_file.h.
#include "platform/files/byte_file.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files/file_system.h"
#include "platform/files/paths.h"

namespace sorcom {
namespace {

// Callers may pass a null error pointer when they do not need the cause; the reporting helpers
// rely on this test.
void SetError(FileError* error, FileError value) {
  if (error != nullptr) *error = value;
}

bool Fail(FileError* error, FileError value) {
  SetError(error, value);
  return false;
}

// Call it straight after the failed system call, before anything else can overwrite errno.
bool FailErrno(FileError* error) { return Fail(error, FileErrorFromErrno(errno)); }

// The descriptor, or -1 with the cause in *error.
int OpenFd(const std::string& path, int flags, FileError* error) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of programs the process starts. The 0666 matters only
    // when O_CREAT makes a new file, and the umask still reduces it.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  // The mapping leaves errno untouched, which ByteFile::Open needs: it tests errno again after
  // this returns.
  if (fd < 0) SetError(error, FileErrorFromErrno(errno));
  return fd;
}

}  // namespace

const char* FileErrorText(FileError e) {
  switch (e) {
    case FileError::kNone:
      return "No error occurred.";
    case FileError::kNotFound:
      return "The file or its directory was not found.";
    case FileError::kAccessDenied:
      return "Access to the file was denied.";
    case FileError::kDiskFull:
      return "The disk is full.";
    case FileError::kTooManyOpen:
      return "Too many files are open.";
    case FileError::kBadSeek:
      return "The file position is invalid.";
    case FileError::kEndOfFile:
      return "The end of the file was reached.";
    case FileError::kGeneric:
      break;
  }
  return "An unexpected file error occurred.";
}

FileError FileErrorFromErrno(int error_number) {
  switch (error_number) {
    case 0:
      return FileError::kNone;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return FileError::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return FileError::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileError::kDiskFull;
    case EMFILE:
    case ENFILE:
      return FileError::kTooManyOpen;
    case ESPIPE:
      return FileError::kBadSeek;
    default:
      return FileError::kGeneric;
  }
}

std::unique_ptr<ByteFile> ByteFile::Open(const std::string& path, FileError* error) {
  // Without blocking, so that a FIFO or device named as a bank file is refused instead of
  // waiting for a writer (reads of a regular file are not affected by O_NONBLOCK).
  int fd = OpenFd(path, O_RDONLY | O_NONBLOCK, error);
  // Only a plain "no such file" leads to the second lookup; a denied or otherwise failed open is
  // reported as it stands.
  if (fd < 0 && errno == ENOENT) {
    // A stored name (perhaps "C:\SND\bank.sbf") is also found without regard to case.
    const std::string resolved = ResolveExistingPath(path);
    // When nothing matches, *error keeps the kNotFound from the first attempt.
    if (!resolved.empty()) fd = OpenFd(resolved, O_RDONLY | O_NONBLOCK, error);
  }
  if (fd < 0) return nullptr;
  struct stat st;
  // The check runs on the open descriptor, not the path, so it describes the very file that will
  // be read. It is also what refuses a directory, since opening one read-only succeeds.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetError(error, FileError::kAccessDenied);
    return nullptr;
  }
  SetError(error, FileError::kNone);
  return std::unique_ptr<ByteFile>(new ByteFile(fd));
}

std::unique_ptr<ByteFile> ByteFile::Create(const std::string& path, FileError* error) {
  // O_TRUNC discards the old contents at once, before any new byte is written. The name is used
  // exactly as given, without Open's case-insensitive lookup.
  const int fd = OpenFd(path, O_RDWR | O_CREAT | O_TRUNC, error);
  if (fd < 0) return nullptr;
  SetError(error, FileError::kNone);
  return std::unique_ptr<ByteFile>(new ByteFile(fd));
}

ByteFile::ByteFile(ByteFile&& other) noexcept : fd_(other.fd_), faults_(std::move(other.faults_)) {
  other.fd_ = -1;
}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
  // Without this test a self-move would close the descriptor it is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
    faults_ = std::move(other.faults_);
  }
  return *this;
}

ByteFile::~ByteFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ByteFile::Read(void* buffer, size_t n, size_t* got, FileError* error) {
  size_t done = 0;
  if (got != nullptr) *got = 0;
  if (fd_ < 0) return Fail(error, FileError::kGeneric);
  auto* out = static_cast<unsigned char*>(buffer);
  // The hook may lower n, so the original count is kept for the end-of-file test. Asked for 100
  // bytes with a limit of 40, the read succeeds with *got = 40, but with a null got it fails with
  // kEndOfFile.
  const size_t asked = n;
  if (faults_) {
    size_t limit = n;
    const FileError fault = faults_->BeforeRead(Tell(), n, &limit);
    if (fault != FileError::kNone) return Fail(error, fault);
    n = std::min(n, limit);
  }
  // A single read may deliver less than asked without being at the end, so the loop goes on until
  // n bytes have arrived or read returns 0.
  while (done < n) {
    const ssize_t r = ::read(fd_, out + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      if (got != nullptr) *got = done;
      return FailErrno(error);
    }
    if (r == 0) break;  // end of file
    done += static_cast<size_t>(r);
  }
  if (got != nullptr) *got = done;
  if (got == nullptr && done < asked) return Fail(error, FileError::kEndOfFile);
  SetError(error, FileError::kNone);
  return true;
}

bool ByteFile::Write(const void* data, size_t n, FileError* error) {
  if (fd_ < 0) return Fail(error, FileError::kGeneric);
  const auto* in = static_cast<const unsigned char*>(data);
  size_t done = 0;
  FileError fault = FileError::kNone;
  if (faults_) {
    size_t partial = 0;
    fault = faults_->BeforeWrite(n, &partial);
    // A simulated fault can leave a torn write: with n = 100 and partial = 30, thirty bytes reach
    // the file before the call fails. A real error on the way is reported in place of the
    // simulated one.
    if (fault != FileError::kNone) n = std::min(n, partial);
  }
  while (done < n) {
    const ssize_t w = ::write(fd_, in + done, n - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      // Bytes already written stay in the file and the offset has moved past them; nothing is
      // rolled back.
      return FailErrno(error);
    }
    // A write that makes no progress would otherwise keep this loop running forever.
    if (w == 0) return Fail(error, FileError::kGeneric);
    done += static_cast<size_t>(w);
  }
  if (fault != FileError::kNone) return Fail(error, fault);
  SetError(error, FileError::kNone);
  return true;
}

bool ByteFile::Seek(int64_t offset, FileError* error) {
  if (fd_ < 0) return Fail(error, FileError::kGeneric);
  if (offset < 0) return Fail(error, FileError::kBadSeek);
  // Seeking past the end is allowed; the file grows only when something is written there.
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    const FileError cause = FileErrorFromErrno(errno);
    // lseek reports an unusable offset as EINVAL, which the table maps to kGeneric, so it is
    // narrowed to kBadSeek here.
    return Fail(error, cause == FileError::kGeneric ? FileError::kBadSeek : cause);
  }
  SetError(error, FileError::kNone);
  return true;
}

int64_t ByteFile::Tell() const {
  if (fd_ < 0) return -1;
  return static_cast<int64_t>(::lseek(fd_, 0, SEEK_CUR));
}

// Asks the descriptor for its status instead of seeking to the end, so the read and write position
// stays put.
int64_t ByteFile::Size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool ByteFile::Flush(FileError* error) {
  if (fd_ < 0) return Fail(error, FileError::kGeneric);
  if (faults_) {
    const FileError fault = faults_->BeforeFlush();
    if (fault != FileError::kNone) return Fail(error, fault);
  }
  int r;
  do {
    r = ::fsync(fd_);
  } while (r != 0 && errno == EINTR);
  // EINVAL and EROFS: a special file that has nothing to sync.
  if (r != 0 && errno != EINVAL && errno != EROFS) return FailErrno(error);
  SetError(error, FileError::kNone);
  return true;
}

bool ByteFile::SetMode(unsigned mode, FileError* error) {
  if (fd_ < 0) return Fail(error, FileError::kGeneric);
  // The umask does not apply here, unlike the mode given when the file is created.
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) return FailErrno(error);
  SetError(error, FileError::kNone);
  return true;
}

bool ByteFile::SetOwner(unsigned uid, unsigned gid, FileError* error) {
  if (fd_ < 0) return Fail(error, FileError::kGeneric);
  if (::fchown(fd_, static_cast<uid_t>(uid), static_cast<gid_t>(gid)) != 0) return FailErrno(error);
  SetError(error, FileError::kNone);
  return true;
}

bool ByteFile::Reserve(uint64_t length, FileError* error) {
  if (fd_ < 0) return Fail(error, FileError::kGeneric);
  if (faults_) {
    const FileError fault = faults_->BeforeReserve(length);
    if (fault != FileError::kNone) return Fail(error, fault);
  }
  int r = 0;
  if (length > 0) {
    do {
      r = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(length));
    } while (r != 0 && errno == EINTR);
  }
  if (r != 0 && (errno == EOPNOTSUPP || errno == ENOSYS)) {
    // A file system without the reserve that keeps the size: the portable one, which may
    // grow the file with zeros (its contents stay as they were); one that reserves nothing
    // at all leaves the writes to find out.
    const int e = ::posix_fallocate(fd_, 0, static_cast<off_t>(length));
    if (e != 0 && e != EOPNOTSUPP && e != EINVAL) return Fail(error, FileErrorFromErrno(e));
    r = 0;
  }
  if (r != 0) return FailErrno(error);
  SetError(error, FileError::kNone);
  return true;
}

bool ByteFile::Truncate(uint64_t length, FileError* error) {
  if (fd_ < 0) return Fail(error, FileError::kGeneric);
  int r;
  do {
    r = ::ftruncate(fd_, static_cast<off_t>(length));
  } while (r != 0 && errno == EINTR);
  if (r != 0) return FailErrno(error);
  SetError(error, FileError::kNone);
  return true;
}

bool ByteFile::Close(FileError* error) {
  if (fd_ < 0) return Fail(error, FileError::kGeneric);
  const int fd = fd_;
  // Cleared before the close, so that neither the destructor nor a second Close can close the same
  // number again, even when this close fails.
  fd_ = -1;
  // The descriptor is released even when close reports an error; retrying could close a
  // descriptor another thread has just been given.
  if (::close(fd) != 0 && errno != EINTR) return FailErrno(error);
  SetError(error, FileError::kNone);
  return true;
}

}  // namespace sorcom
