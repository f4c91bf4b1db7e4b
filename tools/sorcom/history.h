// The shell's history between runs: the lines typed at its prompt, kept in the file
// "history" of the state directory, one a line, oldest first, the last kKeptLines of them.
// Each line is added at once (read again, appended, cut, and written as every file is
// replaced, under the file's lock), so a shell that is killed loses nothing and two shells
// at once keep the lines of both.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sorcom_tool {

class ShellHistory {
 public:
  static constexpr size_t kKeptLines = 1000;
  explicit ShellHistory(std::string path) : path_(std::move(path)) {}

  // The lines kept so far (none when the file is missing or cannot be read).
  std::vector<std::string> Lines() const;
  // Adds `line` unless it repeats the last one. Returns "" or why it could not be kept.
  std::string Add(const std::string& line) const;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace sorcom_tool
