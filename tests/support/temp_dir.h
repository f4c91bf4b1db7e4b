// A temporary directory for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sorcom::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  // Whole contents of a file in the directory ("" when missing).
  std::string Read(const std::string& name) const;
  void Write(const std::string& name, const std::string& contents) const;

 private:
  std::string path_;
};

}  // namespace sorcom::testing
