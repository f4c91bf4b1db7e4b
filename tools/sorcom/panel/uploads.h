// Files the page sends (WAV and other audio files, bank files) and files it receives
// (saved banks, SYX files). An upload is stored in the tool's state directory under a
// directory with a generated name, as the file's own base name cut down to plain
// characters (the library names a loaded program after its file), and is known to the
// page only by its generated id: no path from the page is ever opened. Sizes are capped
// before anything is stored; uploads are written through the file layer.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "platform/files/file_system.h"

namespace sorcom_panel {

class Uploads {
 public:
  // `directory`: the tool's state directory; uploads are written through `files`.
  explicit Uploads(std::string directory, sorcom::FileSystem& files = sorcom::DefaultFileSystem());

  // Stores `body` as a file named after `name`; returns its id. Throws
  // std::runtime_error when it cannot be written.
  std::string Store(const std::string& name, const std::string& body);
  // The stored path of an id, or "".
  std::string Path(const std::string& id) const;
  // A new path for a file the panel writes for the page (`stem` and `extension` are the
  // panel's own), in the downloads directory.
  std::string NewDownloadPath(const std::string& stem, const std::string& extension);

  // The name `name` is stored under: its last path component, only letters, digits,
  // '.', '-', '_' and blanks (others become '_'), no leading dot, at most 64 characters.
  static std::string CleanName(const std::string& name);

 private:
  std::string directory_;
  sorcom::FileSystem& files_;
  mutable std::mutex mu_;
  std::map<std::string, std::string> paths_;
};

}  // namespace sorcom_panel
