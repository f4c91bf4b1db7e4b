// Stored uploads and downloads of the panel (see uploads.h).
#include "uploads.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "guard.h"
#include "platform/files/byte_file.h"

namespace sorcom_panel {
namespace {

void MakeDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    throw std::runtime_error(path + ": " + std::strerror(errno));
  }
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw std::runtime_error(path + ": not a directory");
}

// A new file only (never one planted at the path), readable by the user alone, written
// and flushed through the file layer; a failed write leaves no file behind.
void WriteNew(sorcom::FileSystem& files, const std::string& path, const std::string& body) {
  sorcom::FileError error = sorcom::FileError::kNone;
  std::unique_ptr<sorcom::ByteFile> file = files.CreateNew(path, &error);
  if (!file) throw std::runtime_error(path + ": " + sorcom::FileErrorText(error));
  const bool written = file->SetMode(0600, &error) &&
                       file->Write(body.data(), body.size(), &error) && file->Flush(&error) &&
                       file->Close(&error);
  if (!written) {
    file.reset();
    unlink(path.c_str());
    throw std::runtime_error(path + ": " + sorcom::FileErrorText(error));
  }
}

}  // namespace

Uploads::Uploads(std::string directory, sorcom::FileSystem& files)
    : directory_(std::move(directory)), files_(files) {}

std::string Uploads::CleanName(const std::string& name) {
  std::string base = name;
  const size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  std::string out;
  for (const char c : base) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '-' || c == '_' || c == ' ';
    out += plain ? c : '_';
    if (out.size() == 64) break;
  }
  while (!out.empty() && (out[0] == '.' || out[0] == ' ')) out.erase(0, 1);
  if (out.empty()) out = "upload";
  return out;
}

std::string Uploads::Store(const std::string& name, const std::string& body) {
  const std::string id = NewToken();
  const std::string root = directory_ + "/panel-uploads";
  MakeDirectory(directory_);
  MakeDirectory(root);
  const std::string dir = root + "/" + id.substr(0, 12);
  MakeDirectory(dir);
  const std::string path = dir + "/" + CleanName(name);
  WriteNew(files_, path, body);
  std::lock_guard<std::mutex> lock(mu_);
  paths_[id] = path;
  return id;
}

std::string Uploads::Path(const std::string& id) const {
  std::lock_guard<std::mutex> lock(mu_);
  const auto it = paths_.find(id);
  return it == paths_.end() ? "" : it->second;
}

std::string Uploads::NewDownloadPath(const std::string& stem, const std::string& extension) {
  const std::string root = directory_ + "/panel-saved";
  MakeDirectory(directory_);
  MakeDirectory(root);
  return root + "/" + stem + "-" + NewToken().substr(0, 8) + extension;
}

}  // namespace sorcom_panel
