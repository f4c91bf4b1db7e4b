// Socket paths, the private directory, and connections checked by credentials.
#include "service/endpoint.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sorcom::service {

// Turns the environment setting into a socket path and opens either end of a Unix stream socket
// there. A path has to be made absolute before its directory part is taken, and that directory
// checked before a listener is bound in it. The connecting and listening functions share one
// address builder, which refuses paths that do not fit, and both return a close-on-exec descriptor
// that the caller owns, or -1. No state is kept between calls.
Setting SettingFromEnvironment() {
  Setting setting;
  const char* value = std::getenv("SORCOM_SERVICE");
  const std::string text = value != nullptr ? value : "";
  if (text == "off") {
    setting.mode = Mode::kOff;
  } else if (text.empty() || text == "auto") {
    setting.mode = Mode::kAuto;
    setting.socket = DefaultSocketPath();
  } else {
    setting.mode = Mode::kPath;
    setting.socket = AbsoluteSocketPath(text);
  }
  return setting;
}

// A relative or empty $XDG_RUNTIME_DIR counts as unset, so both branches give an absolute path.
std::string DefaultSocketPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string dir;
  if (runtime != nullptr && runtime[0] == '/') {
    dir = std::string(runtime) + "/sorcom";
  } else {
    dir = "/tmp/sorcom-" + std::to_string(getuid());
  }
  return dir + "/sorcomd.socket";
}

std::string AbsoluteSocketPath(const std::string& socket) {
  if (socket.empty() || socket[0] == '/') return socket;
  char cwd[4096];
  // When the working directory cannot be read or does not fit the buffer, the path comes back
  // still relative.
  if (getcwd(cwd, sizeof cwd) == nullptr) return socket;
  return std::string(cwd) + "/" + socket;
}

std::string SocketDirectory(const std::string& socket) {
  const size_t slash = socket.rfind('/');
  if (slash == std::string::npos) return ".";
  // A slash at index 0 would make the substr below return an empty string, so "/s" gives "/",
  // while "/run/a/s" gives "/run/a".
  if (slash == 0) return "/";
  return socket.substr(0, slash);
}

std::string LockPathFor(const std::string& socket) { return socket + ".lock"; }

bool EnsurePrivateDirectory(const std::string& dir, std::string& error) {
  // An existing entry is no failure here: the checks below decide whether it will do.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link to a directory fails the S_ISDIR test.
  if (lstat(dir.c_str(), &st) != 0) {
    error = "cannot examine " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    error = dir + " is not a directory";
    return false;
  }
  if (st.st_uid != getuid()) {
    error = dir + " belongs to another user";
    return false;
  }
  // Any group or other bit refuses the directory: 0750 & 077 leaves 050, 0700 leaves 0.
  if ((st.st_mode & 077) != 0) {
    error = dir + " is open to other users (it must have mode 0700)";
    return false;
  }
  return true;
}

namespace {

bool FillAddress(const std::string& socket, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The >= keeps one byte of the zeroed sun_path as terminator: with Linux's 108 bytes, 107
  // characters fit.
  if (socket.empty() || socket.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socket.data(), socket.size());
  return true;
}

}  // namespace

bool PeerIsSameUser(int fd, pid_t* pid) {
  ucred cred{};
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0) return false;
  // The pid is stored even when the user differs, and left untouched when getsockopt fails.
  if (pid != nullptr) *pid = cred.pid;
  return cred.uid == getuid();
}

void SetReceiveTimeout(int fd, int ms) {
  // 1500 ms becomes 1 s and 500000 us.
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

void SetSendTimeout(int fd, int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

int ConnectToService(const std::string& socket, int timeout_ms) {
  sockaddr_un address;
  if (!FillAddress(socket, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A Unix socket's connect waits for room in the listener's queue as long as a send
  // would wait: the send timeout bounds it.
  SetSendTimeout(fd, timeout_ms > 0 ? timeout_ms : 1);
  int rc;
  do {
    rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 || !PeerIsSameUser(fd, nullptr)) {
    close(fd);
    return -1;
  }
  // Zero lifts the bound again, so later writes on the connection block without limit.
  SetSendTimeout(fd, 0);
  return fd;
}

int ListenAt(const std::string& socket, std::string& error) {
  sockaddr_un address;
  if (!FillAddress(socket, address)) {
    error = "socket path too long: " + socket;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  // bind fails when the path already exists. The result is ignored because a missing file is the
  // normal case, and a file that could not be removed makes bind report the error.
  unlink(socket.c_str());
  // The process-wide umask stays as it is (other threads may be creating files): the
  // socket is made in the private directory, which no one else may enter, and takes its
  // mode before it listens.
  const int rc = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  if (rc != 0 || chmod(socket.c_str(), 0600) != 0 || listen(fd, 64) != 0) {
    error = "cannot listen at " + socket + ": " + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace sorcom::service
