// Reaching the service from a client: the hello and its welcome (the service's identity
// compared with the program's own), and starting a service from the library's directory
// when none answers. A service that refuses (a connection bound, another identity, MIDI
// devices in use, a socket it cannot listen at) gives its reason, which comes back in
// `problem`.
#pragma once

#include <cstdint>
#include <string>

#include "service/protocol.h"
#include "service/service_identity.h"

namespace sorcom::service {

// How long a client waits for a service it started to listen, and for a welcome.
inline constexpr int kStartWaitMs = 10000;

// Connects to `socket` and says hello in `role` for program `token`; with `may_start`, a
// service is started when none answers. The connected socket, or -1 with the reason in
// `problem` ("" when none answered and none could be started).
int ConnectAndGreet(const std::string& socket, const Identity& identity, Role role, uint64_t token,
                    bool may_start, std::string& problem);

// A notice of the service being started, told once to the program (it waits for the
// state file, say).
using StartNotice = void (*)(const std::string& text);
void SetStartNotice(StartNotice notice);

}  // namespace sorcom::service
