// Files the page sends (audio files, bank files) and files it receives (saved banks, SYX
// files). An upload is written as its body arrives, under a directory of its own in this
// run's directory of the state directory (panel-uploads/run-<generated>), as the file's
// own base name made readable (core/readable_name.h: the library names a loaded program
// after its file), and is known to the page only by its generated id: no path from the
// page is ever opened. An upload goes when its operation ends; a run's directory goes when
// the panel ends, and what a run left (it was killed) goes at the next start: each run
// holds a lock in its directory, and a directory whose lock no process holds is left over.
// Files are created new (O_EXCL|O_NOFOLLOW) through the file layer, 0600 in 0700
// directories.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/files/byte_file.h"
#include "platform/files/file_system.h"

namespace sorcom_panel {

class Uploads {
 public:
  // `directory`: the tool's state directory; uploads are written through `files`.
  explicit Uploads(std::string directory, sorcom::FileSystem& files = sorcom::DefaultFileSystem());
  // This run's directory goes with everything in it.
  ~Uploads();
  Uploads(const Uploads&) = delete;
  Uploads& operator=(const Uploads&) = delete;

  // Makes this run's directory and removes what earlier runs left. Throws
  // std::runtime_error when the directory cannot be made.
  void Begin();

  // An upload while its body arrives. Dropped before Finish, its file goes.
  class Incoming {
   public:
    ~Incoming();
    // False when the disk refused the bytes (the upload is then lost).
    bool Write(const void* data, size_t n);
    // The whole body arrived: the upload is kept; returns its id ("" when the file could
    // not be completed).
    std::string Finish();
    size_t bytes() const { return bytes_; }
    const std::string& name() const { return name_; }

   private:
    friend class Uploads;
    Incoming(Uploads& owner, std::string id, std::string dir, std::string path, std::string name,
             std::unique_ptr<sorcom::ByteFile> file);
    void Drop();
    Uploads& owner_;
    std::string id_, dir_, path_, name_;
    std::unique_ptr<sorcom::ByteFile> file_;
    size_t bytes_ = 0;
    bool failed_ = false;
  };
  // Starts an upload named after `name`. Throws std::runtime_error when its file cannot be
  // created.
  std::unique_ptr<Incoming> Start(const std::string& name);
  // Stores a whole body at once (as Start, Write and Finish).
  std::string Store(const std::string& name, const std::string& body);

  // The stored path of an id, or "".
  std::string Path(const std::string& id) const;
  // The upload's operation ended: its file (unless moved away) and directory go.
  void Remove(const std::string& id);
  // A path for a file the panel writes for the page and removes after handing it over
  // (`stem` and `extension` are the panel's own), in this run's directory.
  std::string NewTemporaryPath(const std::string& stem, const std::string& extension);
  // Where a bank saved through the page is kept: panel-saved/<stem>.sbf, one file per
  // bank (the synth names it as its last bank), written again by the next save.
  std::string SavedBankPath(const std::string& stem);
  const std::string& run_directory() const { return run_; }

  // The name an upload is stored under: its last path component, made readable.
  static std::string CleanName(const std::string& name);

 private:
  std::string directory_;
  sorcom::FileSystem& files_;
  std::string run_;
  int lock_fd_ = -1;
  mutable std::mutex mu_;
  std::map<std::string, std::string> paths_;  // id -> path
};

}  // namespace sorcom_panel
