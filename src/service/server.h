// The service: one library state for every client program of a user and identity
// (service_identity.h). It listens on a Unix socket (or takes the listening socket a
// socket unit hands it), takes only peers of its own user, and serves each connection on
// threads of its own, which call the in-process exports as any client thread of the
// library would: the library lock, the busy flag and the halt request work between
// programs as they do between threads.
//
// It keeps the state it serves (state_keeper.h): loaded when it starts, kept after each
// change. It ends `linger_ms` after its last program left, on SIGTERM or SIGINT, or when
// a control connection asks it to; running calls are then halted and given a few seconds
// to end. It takes at most `max_connections` connections at once: the next one is
// refused with the reason.
#pragma once

#include <string>

namespace sorcom::service {

// How long the service stays after its last program left, unless told otherwise.
inline constexpr int kDefaultLingerMs = 30 * 60 * 1000;
inline constexpr int kDefaultMaxConnections = 512;

struct ServerOptions {
  std::string socket;
  int linger_ms = kDefaultLingerMs;
  int max_connections = kDefaultMaxConnections;
  // Written to once the socket listens or another service has it: '1'; 'W' and a line
  // while it waits for the state file; 'E' and a line when it will not serve.
  int ready_fd = -1;
  // A listening socket handed over by a socket unit (LISTEN_FDS), or -1.
  int listen_fd = -1;
};

// Runs the service until it ends; the process exit status.
int RunServer(const ServerOptions& options);

// The service ends as soon as it can (running calls are halted first).
void RequestStop();
// How many connections are open now.
int OpenConnections();

// Serves at `socket` (in a private directory) on threads of this process for as long as
// the process runs, without the service lock; false (with `error`) when it cannot
// listen. For programs that exercise a live service from inside, such as a fuzz target.
bool ServeInThisProcess(const std::string& socket, std::string& error);
// Waits (at most `timeout_ms`) until every accepted connection's thread has ended.
bool WaitForNoConnections(int timeout_ms);

}  // namespace sorcom::service
