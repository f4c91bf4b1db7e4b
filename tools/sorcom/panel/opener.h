// Opening the panel in the user's browser without showing the token to anyone else: the
// address is written into a file of mode 0600 in the user's runtime directory
// ($XDG_RUNTIME_DIR/sorcom, else a 0700 directory of the state directory) that redirects
// to it, and the browser is started with that file's path (xdg-open's command line, which
// every user can read in /proc, holds no token). The file goes when the panel ends; the
// opener's child process is waited for, so it never stays a zombie.
#pragma once

#include <string>
#include <thread>

namespace sorcom_panel {

class Opener {
 public:
  // `fallback_directory`: where the file goes when there is no runtime directory.
  explicit Opener(std::string fallback_directory) : fallback_(std::move(fallback_directory)) {}
  ~Opener();
  Opener(const Opener&) = delete;
  Opener& operator=(const Opener&) = delete;

  // Writes the redirect file for `url`; returns its path. Throws std::runtime_error.
  std::string WriteFile(const std::string& url, int port);
  // Starts `program` (xdg-open) with the file's path; false when it could not start.
  bool Open(const std::string& program = "xdg-open");
  const std::string& file() const { return file_; }
  // The opener's process id (0 before Open).
  int child() const { return child_; }

 private:
  std::string fallback_;
  std::string file_;
  int child_ = 0;
  std::thread reaper_;
};

// The redirect page for `url` (HTML; the address also as a link for a browser that does
// not follow the redirect).
std::string RedirectPage(const std::string& url);

}  // namespace sorcom_panel
