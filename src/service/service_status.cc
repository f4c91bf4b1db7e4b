// See service_status.h.
#include "service/service_status.h"

#include <unistd.h>

#include <chrono>

#include "service/program_registry.h"
#include "service/server_library.h"
#include "service/state_keeper.h"

namespace sorcom::service {
namespace {

const auto kStarted = std::chrono::steady_clock::now();

}  // namespace

void EncodeStatus(Writer& w, const ServiceStatus& s) {
  w.I64(s.pid);
  w.I64(s.uptime_ms);
  w.I64(s.programs);
  w.I64(s.connections);
  EncodeIdentity(w, s.identity);
  w.U8(s.pacing ? 1 : 0);
  w.U8(s.memory_kept ? 1 : 0);
  w.Text(s.problem);
  w.Text(s.socket);
  w.U8(s.activated ? 1 : 0);
}

bool DecodeStatus(Reader& r, ServiceStatus& s) {
  constexpr size_t kLimit = 4096;
  s.pid = r.I64();
  s.uptime_ms = r.I64();
  s.programs = r.I64();
  s.connections = r.I64();
  if (!DecodeIdentity(r, s.identity)) return false;
  const uint8_t pacing = r.U8();
  const uint8_t kept = r.U8();
  s.problem = r.Text(kLimit);
  s.socket = r.Text(kLimit);
  const uint8_t activated = r.U8();
  s.pacing = pacing == 1;
  s.memory_kept = kept == 1;
  s.activated = activated == 1;
  return r.AtEnd() && pacing <= 1 && kept <= 1 && activated <= 1;
}

ServiceFacts& TheService() {
  static ServiceFacts* facts = new ServiceFacts;
  return *facts;
}

ServiceStatus CurrentStatus() {
  ServiceStatus s;
  const ServiceFacts& facts = TheService();
  s.pid = getpid();
  s.uptime_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - kStarted)
                    .count();
  s.programs = Programs().ProgramCount();
  s.identity = facts.identity;
  s.socket = facts.socket;
  s.activated = facts.activated;
  {
    CSorcomApp& app = LibraryInstance();
    TaskGuard guard(app.lock());
    if (VirtualMidiSystem* devices = ServiceHost().ActiveVirtualMidi()) {
      s.pacing = devices->wire_pacing();
    }
  }
  s.memory_kept = TheKeeper().memory_kept();
  s.problem = TheKeeper().problem();
  return s;
}

}  // namespace sorcom::service
