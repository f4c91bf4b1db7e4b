// See bank_file_source.h.
#include "bankfile/bank_file_source.h"

#include <algorithm>
#include <cstring>

namespace sorcom {

// Serves positioned reads from a 64 KB window that refills on a miss, while big reads bypass it.
// ReadAt loops until the request is met, so one call may join the window's tail with fresh file
// data. The size taken here bounds later refills; a missing file counts as empty.
BankFileSource::BankFileSource(std::unique_ptr<ByteFile> file) : file_(std::move(file)) {
  const int64_t size = file_ ? file_->Size() : -1;
  size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
}

BankFileSource::Status BankFileSource::ReadAt(uint64_t position, uint8_t* out, size_t n,
                                              size_t* got) {
  size_t done = 0;
  Status status = Status::kOk;
  while (done < n) {
    const uint64_t at = position + done;
    if (at >= window_start_ && at < window_start_ + window_.size()) {
      const size_t from = static_cast<size_t>(at - window_start_);
      const size_t take = std::min(n - done, window_.size() - from);
      std::memcpy(out + done, window_.data() + from, take);
      done += take;
      continue;
    }
    if (!file_ || at >= size_) {
      status = Status::kShort;
      break;
    }
    // Refill: large reads go straight to the caller, small ones through the window.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(n - done, size_ - at));
    FileError error = FileError::kNone;
    if (!file_->Seek(static_cast<int64_t>(at), &error)) {
      status = Status::kError;
      break;
    }
    // This path leaves the window and its start untouched, so they still match each other.
    if (want >= kWindow) {
      size_t arrived = 0;
      if (!file_->Read(out + done, want, &arrived, &error)) {
        done += arrived;
        status = Status::kError;
        break;
      }
      done += arrived;
      if (arrived < want) {
        status = Status::kShort;  // the file shrank under us
        break;
      }
      continue;
    }
    window_.resize(kWindow);
    size_t arrived = 0;
    const bool ok = file_->Read(window_.data(), kWindow, &arrived, &error);
    window_.resize(arrived);
    window_start_ = at;
    if (!ok) {
      status = Status::kError;
      break;
    }
    if (arrived == 0) {
      status = Status::kShort;
      break;
    }
  }
  if (got != nullptr) *got = done;
  return status;
}

// With file and window both gone, a later ReadAt of one or more bytes answers kShort.
void BankFileSource::Close() {
  if (file_) {
    file_->Close(nullptr);
    file_.reset();
  }
  window_.clear();
}

}  // namespace sorcom
