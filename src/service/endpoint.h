// Where the service listens and how the two sides reach each other. $SORCOM_SERVICE
// chooses: "auto" (the default: connect to the per-user service, starting it when none
// runs), "off" (no service: the library state lives in the calling process) or the path
// of a socket to use instead of the per-user one (also started on demand).
//
// The per-user socket is $XDG_RUNTIME_DIR/sorcom/sorcomd.socket, or
// /tmp/sorcom-<uid>/sorcomd.socket without $XDG_RUNTIME_DIR. The directory of any socket
// must be private: owned by the user and closed to everyone else (it is made with mode
// 0700 when missing; one with wider rights is refused). Both sides check the other's
// credentials: only a peer running as the same user is talked to.
#pragma once

#include <sys/types.h>

#include <string>

namespace sorcom::service {

enum class Mode { kOff, kAuto, kPath };

struct Setting {
  Mode mode = Mode::kAuto;
  std::string socket;  // the socket path for kAuto and kPath
};

// Reads $SORCOM_SERVICE (a relative socket path is taken from the working directory).
Setting SettingFromEnvironment();

std::string DefaultSocketPath();

// Makes `dir` (mode 0700) when missing; true when it is a directory owned by this user
// that nobody else may enter or write. `error` says why not.
bool EnsurePrivateDirectory(const std::string& dir, std::string& error);

// A relative socket path made absolute against the working directory.
std::string AbsoluteSocketPath(const std::string& socket);

// The directory part of a socket path ("." for a bare name).
std::string SocketDirectory(const std::string& socket);

// A connected socket to a listener run by this same user, or -1. A listener whose
// queue of connections is full is waited for `timeout_ms` at most.
inline constexpr int kConnectTimeoutMs = 10000;
int ConnectToService(const std::string& socket, int timeout_ms = kConnectTimeoutMs);

// A listening socket bound at `socket` (mode 0600), or -1. An old socket file left there
// is removed first; the caller holds the service lock, so no live service owns it.
int ListenAt(const std::string& socket, std::string& error);

// True when the peer of a connected socket runs as this user; its pid in `pid`.
bool PeerIsSameUser(int fd, pid_t* pid);

// Bounds how long a read on the socket blocks (0: no bound).
void SetReceiveTimeout(int fd, int ms);
// Bounds how long a write (or the connect of a Unix socket) blocks (0: no bound).
void SetSendTimeout(int fd, int ms);

// The lock file that one service holds for its whole life, next to the socket.
std::string LockPathFor(const std::string& socket);

}  // namespace sorcom::service
