// See replace_file.h.
#include "platform/files/replace_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <random>
#include <vector>

namespace sorcom {
namespace {

constexpr int kMostLinks = 40;       // as the kernel's own limit on a path's links
constexpr int kNameAttempts = 100;   // fresh names tried when one is taken
constexpr size_t kRandomChars = 16;  // 80 bits of the name are random

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// `path` with its symbolic links followed to the file they name (which need not exist
// yet); false with the cause when a link cannot be read or the chain does not end.
bool FollowLinks(const std::string& path, std::string* real, FileError* error) {
  std::string at = path;
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    struct stat st;
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *real = at;
      return true;
    }
    std::vector<char> link(PATH_MAX + 1);
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) {
      *error = n < 0 ? FileErrorFromErrno(errno) : FileError::kNotFound;
      return false;
    }
    const std::string next(link.data(), static_cast<size_t>(n));
    at = next[0] == '/' ? next : DirectoryOf(at) + "/" + next;
  }
  *error = FileError::kNotFound;  // a loop of links
  return false;
}

// Whether the user may write the existing file: a file without any write bit counts as
// read-only for every user (also for root, whom the access check alone would let write).
bool MayWrite(const std::string& path, const struct stat& st) {
  return (st.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// ".sorcom-" and 16 random letters and digits: short, and not derived from anything an
// other user could know.
std::string TemporaryName() {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz234567";
  unsigned char bytes[kRandomChars];
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  std::string name = ".sorcom-";
  for (unsigned char b : bytes) name += kAlphabet[b % 32];
  return name;
}

}  // namespace

ReplacingFile::ReplacingFile(FileSystem& files, Mode mode, std::string target, std::string temp,
                             std::unique_ptr<ByteFile> file, std::unique_ptr<ByteFile> in_place)
    : files_(files),
      mode_(mode),
      target_(std::move(target)),
      temp_(std::move(temp)),
      file_(std::move(file)),
      in_place_(std::move(in_place)) {}

ReplacingFile::~ReplacingFile() {
  if (committed_) return;
  file_.reset();
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

std::unique_ptr<ReplacingFile> ReplacingFile::Begin(FileSystem& files, const std::string& target,
                                                    FileError* error) {
  FileError cause = FileError::kNone;
  auto fail = [&](FileError e) {
    if (error != nullptr) *error = e;
    return nullptr;
  };
  auto made = [&](Mode mode, std::string real, std::string temp, std::unique_ptr<ByteFile> file,
                  std::unique_ptr<ByteFile> in_place) {
    if (error != nullptr) *error = FileError::kNone;
    return std::unique_ptr<ReplacingFile>(new ReplacingFile(
        files, mode, std::move(real), std::move(temp), std::move(file), std::move(in_place)));
  };
  std::string real;
  if (target.empty() || !FollowLinks(target, &real, &cause)) {
    return fail(target.empty() ? FileError::kNotFound : cause);
  }
  struct stat old_stat;
  const bool exists = ::lstat(real.c_str(), &old_stat) == 0;
  if (!exists && errno != ENOENT) return fail(FileErrorFromErrno(errno));
  if (exists && (S_ISCHR(old_stat.st_mode) || S_ISFIFO(old_stat.st_mode))) {
    std::unique_ptr<ByteFile> device = files.OpenDevice(real, &cause);
    if (!device) return fail(cause);
    return made(Mode::kDevice, std::move(real), std::string(), std::move(device), nullptr);
  }
  if (exists && !S_ISREG(old_stat.st_mode)) return fail(FileError::kAccessDenied);
  const bool regular = exists;
  if (regular && !MayWrite(real, old_stat)) return fail(FileError::kAccessDenied);

  auto in_place = [&]() -> std::unique_ptr<ReplacingFile> {
    std::unique_ptr<ByteFile> old_file = files.OpenInPlace(real, &cause);
    if (!old_file) return fail(cause);
    std::unique_ptr<ByteFile> spool = files.CreateSpool(&cause);
    if (!spool) return fail(cause);
    return made(Mode::kInPlace, std::move(real), std::string(), std::move(spool),
                std::move(old_file));
  };
  // A file with more links than this one name stays one file for all of them.
  if (regular && old_stat.st_nlink > 1) return in_place();

  const std::string dir = DirectoryOf(real);
  std::unique_ptr<ByteFile> file;
  std::string temp;
  cause = FileError::kGeneric;
  for (int attempt = 0; attempt < kNameAttempts && !file; ++attempt) {
    temp = dir + "/" + TemporaryName();
    file = files.CreateNew(temp, &cause);
    if (!file && cause != FileError::kGeneric) break;  // not a name already taken
  }
  if (!file) {
    // A directory that takes no new file: a writable target is updated in place.
    if (!regular || cause != FileError::kAccessDenied) return fail(cause);
    return in_place();
  }
  if (regular) {
    // The new file keeps the old one's mode, and its owner and group where the process
    // may set them (root saving a user's file leaves it the user's).
    if (!file->SetMode(old_stat.st_mode & 07777, &cause)) {
      file.reset();
      ::unlink(temp.c_str());
      return fail(cause);
    }
    FileError ignored = FileError::kNone;
    file->SetOwner(old_stat.st_uid, old_stat.st_gid, &ignored);
  }
  return made(Mode::kRename, std::move(real), std::move(temp), std::move(file), nullptr);
}

bool ReplacingFile::CommitInPlace(FileError* error) {
  constexpr size_t kCopyPiece = 64 * 1024;
  const int64_t length = file_->Size();
  if (length < 0) {
    if (error != nullptr) *error = FileError::kGeneric;
    return false;
  }
  // Room first: a full disk refuses here, with nothing of the old contents touched.
  if (!in_place_->Reserve(static_cast<uint64_t>(length), error)) return false;
  if (!file_->Seek(0, error) || !in_place_->Seek(0, error)) return false;
  std::vector<uint8_t> piece(kCopyPiece);
  for (int64_t left = length; left > 0;) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(left, kCopyPiece));
    if (!file_->Read(piece.data(), want, nullptr, error) ||
        !in_place_->Write(piece.data(), want, error)) {
      return false;
    }
    left -= static_cast<int64_t>(want);
  }
  if (!in_place_->Truncate(static_cast<uint64_t>(length), error) || !in_place_->Flush(error)) {
    return false;
  }
  FileError close_error = FileError::kNone;
  if (!in_place_->Close(&close_error)) {
    if (error != nullptr) *error = close_error;
    return false;
  }
  return true;
}

bool ReplacingFile::Commit(FileError* error) {
  if (committed_ || !file_) {
    if (error != nullptr) *error = FileError::kGeneric;
    return false;
  }
  bool ok = true;
  switch (mode_) {
    case Mode::kInPlace:
      ok = CommitInPlace(error);
      file_.reset();  // the spool goes
      break;
    case Mode::kDevice:
    case Mode::kRename: {
      ok = file_->Flush(error);
      FileError close_error = FileError::kNone;
      const bool closed = file_->Close(&close_error);
      if (ok && !closed) {
        ok = false;
        if (error != nullptr) *error = close_error;
      }
      if (mode_ == Mode::kRename && ok) {
        ok = files_.Rename(temp_, target_, error);
        if (ok) {
          temp_.clear();  // it is the target now
          // Synced after the rename, so a save that returned survives a crash.
          ok = files_.SyncDirectory(DirectoryOf(target_), error);
        }
      }
      break;
    }
  }
  if (!ok) return false;  // the destructor removes the temporary file
  committed_ = true;
  return true;
}

bool ReplaceFileContents(FileSystem& files, const std::string& target, const void* data, size_t n,
                         FileError* error) {
  std::unique_ptr<ReplacingFile> out = ReplacingFile::Begin(files, target, error);
  return out && out->file().Write(data, n, error) && out->Commit(error);
}

}  // namespace sorcom
