// What a running service tells about itself on a control connection, and the facts of
// this process's service (set once when it starts).
#pragma once

#include <cstdint>
#include <string>

#include "service/service_identity.h"
#include "service/wire.h"

namespace sorcom::service {

struct ServiceStatus {
  int64_t pid = 0;
  int64_t uptime_ms = 0;
  int64_t programs = 0;
  int64_t connections = 0;
  Identity identity;
  bool pacing = false;       // the virtual devices at wire speed now
  bool memory_kept = false;  // the emulated memory is kept in the state file
  std::string problem;       // why the state is not kept ("" when it is)
  std::string socket;
  bool activated = false;  // started by a socket unit
};

void EncodeStatus(Writer& w, const ServiceStatus& status);
bool DecodeStatus(Reader& r, ServiceStatus& status);

// The service of this process: its identity, socket and start.
struct ServiceFacts {
  Identity identity;
  std::string socket;
  bool activated = false;
  int max_connections = 0;
};
ServiceFacts& TheService();

// The status of this process's service as it stands.
ServiceStatus CurrentStatus();

}  // namespace sorcom::service
