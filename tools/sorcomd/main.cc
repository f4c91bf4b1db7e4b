// sorcomd: the per-user service that holds the one library state of every client
// program of an identity (its emulated memory file, MIDI backend, pacing and settings
// directory, taken from the environment: SORCOM_STATE, SORCOM_MIDI, SORCOM_PACE,
// SORCOM_WINDIR). Client programs start it on demand from the library's directory, or a
// systemd socket unit starts it; it ends a while after its last client left.
//
//   sorcomd [--socket PATH] [--linger-ms N] [--max-connections N] [--ready-fd FD] | --help
//
// Without --socket it listens at its identity's socket beside the per-user one
// ($XDG_RUNTIME_DIR/sorcom/sorcomd.socket). Started by a socket unit (LISTEN_FDS=1 and
// LISTEN_PID its own pid), it serves the socket handed over as descriptor 3 instead.
// --linger-ms (default 30 minutes, or $SORCOMD_LINGER_MS) is how long it waits for a
// client once none is connected; --max-connections (default 512, or
// $SORCOMD_MAX_CONNECTIONS) how many connections it takes at once. --ready-fd names a
// descriptor that hears when the socket listens (see server.h).
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "program_doc.h"
#include "service/endpoint.h"
#include "service/server.h"
#include "service/service_identity.h"

namespace {

bool ParseInt(const char* text, int& out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 24L * 3600 * 1000) return false;
  out = static_cast<int>(value);
  return true;
}

int Usage() {
  std::fputs(sorcom_manual::UsageText(sorcom_manual::SorcomdDoc()).c_str(), stderr);
  return 2;
}

// The listening socket a socket unit handed over (the LISTEN_FDS protocol), or -1.
int ActivationSocket() {
  const char* pid = std::getenv("LISTEN_PID");
  const char* fds = std::getenv("LISTEN_FDS");
  int listen_pid = 0, count = 0;
  if (pid == nullptr || fds == nullptr || !ParseInt(pid, listen_pid) || !ParseInt(fds, count) ||
      listen_pid != getpid() || count != 1) {
    return -1;
  }
  constexpr int kFirst = 3;  // SD_LISTEN_FDS_START
  int type = 0, listening = 0;
  socklen_t length = sizeof type;
  if (getsockopt(kFirst, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) {
    return -1;
  }
  length = sizeof listening;
  if (getsockopt(kFirst, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening) {
    return -1;
  }
  return kFirst;
}

}  // namespace

int main(int argc, char** argv) {
  // The service keeps the library state itself; it is nobody's client.
  setenv("SORCOM_SERVICE", "off", 1);
  sorcom::service::ServerOptions options;
  options.listen_fd = ActivationSocket();
  // Not for the programs this one starts (none), and not seen twice.
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  options.socket = sorcom::service::SocketFor(sorcom::service::DefaultSocketPath(),
                                              sorcom::service::IdentityFromEnvironment());
  if (const char* linger = std::getenv("SORCOMD_LINGER_MS")) {
    int value = 0;
    if (ParseInt(linger, value)) options.linger_ms = value;
  }
  if (const char* most = std::getenv("SORCOMD_MAX_CONNECTIONS")) {
    int value = 0;
    if (ParseInt(most, value) && value > 0) options.max_connections = value;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::fputs(sorcom_manual::UsageText(sorcom_manual::SorcomdDoc()).c_str(), stdout);
      return 0;
    }
    if (i + 1 >= argc) return Usage();
    if (arg == "--socket") {
      options.socket = argv[++i];
    } else if (arg == "--linger-ms") {
      if (!ParseInt(argv[++i], options.linger_ms)) return Usage();
    } else if (arg == "--max-connections") {
      if (!ParseInt(argv[++i], options.max_connections) || options.max_connections == 0) {
        return Usage();
      }
    } else if (arg == "--ready-fd") {
      if (!ParseInt(argv[++i], options.ready_fd)) return Usage();
    } else {
      return Usage();
    }
  }
  options.socket = sorcom::service::AbsoluteSocketPath(options.socket);
  return sorcom::service::RunServer(options);
}
