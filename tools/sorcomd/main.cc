// sorcomd: the per-user service that holds the one library state of every client
// program. Client programs start it on demand from the library's directory; it ends a
// short while after its last client left.
//
//   sorcomd [--socket PATH] [--linger-ms N] [--ready-fd FD] | --help
//
// Without --socket it listens at the per-user socket ($XDG_RUNTIME_DIR/sorcom/
// sorcomd.socket). --linger-ms (default 3000, or $SORCOMD_LINGER_MS) is how long it waits
// for a client once none is connected. --ready-fd names a descriptor that gets one byte
// once the socket listens.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "program_doc.h"
#include "service/endpoint.h"
#include "service/server.h"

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

}  // namespace

int main(int argc, char** argv) {
  // The service keeps the library state itself; it is nobody's client.
  setenv("SORCOM_SERVICE", "off", 1);
  sorcom::service::ServerOptions options;
  options.socket = sorcom::service::DefaultSocketPath();
  if (const char* linger = std::getenv("SORCOMD_LINGER_MS")) {
    int value = 0;
    if (ParseInt(linger, value)) options.linger_ms = value;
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
    } else if (arg == "--ready-fd") {
      if (!ParseInt(argv[++i], options.ready_fd)) return Usage();
    } else {
      return Usage();
    }
  }
  options.socket = sorcom::service::AbsoluteSocketPath(options.socket);
  return sorcom::service::RunServer(options);
}
