// The service that holds the library state for this state, backend, pacing and settings
// directory (sorcomd):
//   service status     its pid, socket, uptime, programs, backend, state and pacing
//   service stop       ends it (programs using it start a new one at their next call)
//   service restart    ends it and starts a new one
// None of them starts a service it does not need: status and stop only look.
#include <string>

#include "command.h"
#include "failure.h"
#include "sorcom/host.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool {
namespace {

std::string Uptime(int64_t ms) {
  const int64_t s = ms / 1000;
  char text[64];
  std::snprintf(text, sizeof text, "%lldh %02lldm %02llds", static_cast<long long>(s / 3600),
                static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
  return text;
}

SorcomServiceInfo Info() {
  SorcomServiceInfo info{};
  SorcomGetServiceInfo(&info);
  return info;
}

Document Status(const SorcomServiceInfo& info) {
  Json doc;
  if (info.running < 0) {
    doc["running"] = false;
    doc["service"] = "off: the library state lives in each program (SORCOM_SERVICE=off)";
    return Record(doc);
  }
  doc["running"] = info.running == 1;
  if (info.running == 1) {
    doc["pid"] = info.pid;
    doc["uptime"] = Uptime(info.uptime_ms);
    doc["uptime_ms"] = info.uptime_ms;
    doc["programs"] = info.programs;
  }
  doc["socket"] = Text(info.socket);
  doc["backend"] = Text(info.backend);
  doc["state"] = Text(info.state);
  if (info.running == 1) {
    doc["state_kept"] = info.state_kept != 0;
    doc["pacing"] = info.pacing != 0;
    doc["started_by_socket_unit"] = info.activated != 0;
  }
  doc["settings"] = Text(info.settings);
  if (info.problem[0] != '\0') doc["problem"] = Text(info.problem);
  return Record(doc);
}

void Stop() {
  if (SorcomStopService() != 0) throw Failure("the sorcom service did not end");
}

}  // namespace

void AddServiceCommands(CLI::App& app, Context& ctx) {
  CLI::App* service =
      AddGroup(app, "service", "the service that holds the library state: status, stop, restart");
  AddCommand(*service, "status",
             "whether the service runs: its pid, socket, uptime, programs, backend, state", ctx,
             [] { return Status(Info()); })
      ->parse_complete_callback([&ctx] { ctx.without_session = true; });
  AddCommand(*service, "stop", "end the service (the next program to call starts a new one)", ctx,
             [] {
               const bool was_running = Info().running == 1;
               Stop();
               return Record(Json{{"stopped", was_running}});
             })
      ->parse_complete_callback([&ctx] { ctx.without_session = true; });
  AddCommand(*service, "restart", "end the service and start a new one", ctx, [] {
    Stop();
    // Any call starts the service of this program's identity.
    if (SORCOMGETREFERENCECOUNT() <= 0) {
      const std::string problem = Info().problem;
      throw Failure(problem.empty() ? "the sorcom service did not start" : problem);
    }
    return Status(Info());
  })->parse_complete_callback([&ctx] { ctx.without_session = true; });
}

}  // namespace sorcom_tool
