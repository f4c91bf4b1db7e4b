// The shell's history file (see history.h).
#include "history.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "core/files.h"
#include "failure.h"
#include "platform/files/file_lock.h"

namespace sorcom_tool {
namespace {

// Far more than kKeptLines lines of commands.
constexpr size_t kLargestFile = 1u << 20;

// The file's lines; none for a missing file, nothing when it cannot be read.
std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 && errno == ENOENT) return std::vector<std::string>{};
  core::Bytes bytes;
  try {
    bytes = core::ReadFileBytes(path, kLargestFile);
  } catch (const Failure&) {
    return std::nullopt;
  }
  std::vector<std::string> lines;
  std::string line;
  for (const uint8_t b : bytes) {
    if (b == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(b));
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> ShellHistory::Lines() const {
  sorcom::FileLock lock(path_, sorcom::FileLock::kShared);
  return ReadLines(path_).value_or(std::vector<std::string>{});
}

std::string ShellHistory::Add(const std::string& line) const {
  if (line.empty() || line.find('\n') != std::string::npos) return "";
  sorcom::FileLock lock(path_, sorcom::FileLock::kExclusive);
  std::optional<std::vector<std::string>> lines = ReadLines(path_);
  if (!lines) return path_ + ": cannot be read";
  if (!lines->empty() && lines->back() == line) return "";
  lines->push_back(line);
  const size_t first = lines->size() > kKeptLines ? lines->size() - kKeptLines : 0;
  core::Bytes bytes;
  for (size_t i = first; i < lines->size(); ++i) {
    bytes.insert(bytes.end(), (*lines)[i].begin(), (*lines)[i].end());
    bytes.push_back('\n');
  }
  try {
    core::WriteFileBytes(path_, bytes);
  } catch (const Failure& f) {
    return f.what();
  }
  return "";
}

}  // namespace sorcom_tool
