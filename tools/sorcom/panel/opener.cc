// The browser opened through a private redirect file (see opener.h).
#include "opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace sorcom_panel {
namespace {

void MakePrivateDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    throw std::runtime_error(path + ": " + std::strerror(errno));
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0)
    throw std::runtime_error(path + ": not a private directory of this user");
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string RedirectPage(const std::string& url) {
  const std::string u = Escaped(url);
  return "<!doctype html>\n<html><head><meta charset=\"utf-8\">\n"
         "<meta http-equiv=\"refresh\" content=\"0;url=" +
         u +
         "\">\n<title>SORCOM panel</title></head>\n"
         "<body><p>Opening the SORCOM panel: <a href=\"" +
         u + "\">" + Escaped(url.substr(0, url.find('#'))) + "</a></p></body></html>\n";
}

Opener::~Opener() {
  if (!file_.empty()) unlink(file_.c_str());
  // The browser may outlive the panel (xdg-open can wait for it): its waiter is left to
  // the process's end rather than holding the panel's.
  if (reaper_.joinable()) reaper_.detach();
}

std::string Opener::WriteFile(const std::string& url, int port) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir;
  if (runtime != nullptr && runtime[0] == '/') {
    dir = std::string(runtime) + "/sorcom";
  } else {
    dir = fallback_ + "/panel-open";
  }
  MakePrivateDirectory(dir);
  const std::string path = dir + "/panel-" + std::to_string(port) + "-open.html";
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error(path + ": " + std::strerror(errno));
  const std::string page = RedirectPage(url);
  size_t written = 0;
  while (written < page.size()) {
    const ssize_t n = write(fd, page.data() + written, page.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      close(fd);
      unlink(path.c_str());
      throw std::runtime_error(path + ": " + std::strerror(err));
    }
    written += static_cast<size_t>(n);
  }
  if (fchmod(fd, 0600) != 0 || close(fd) != 0) {
    unlink(path.c_str());
    throw std::runtime_error(path + ": " + std::strerror(errno));
  }
  file_ = path;
  return path;
}

bool Opener::Open(const std::string& program) {
  if (file_.empty()) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {program.c_str(), file_.c_str(), nullptr};
  pid_t pid = 0;
  const int started =
      posix_spawnp(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  child_ = pid;
  reaper_ = std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  });
  return true;
}

}  // namespace sorcom_panel
