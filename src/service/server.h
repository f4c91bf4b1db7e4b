// The service: one library state for every client program of a user. It listens on a
// Unix socket, takes only peers of its own user, and serves each connection on threads
// of its own, which call the in-process exports as any client thread of the library
// would: the library lock, the busy flag and the halt request work between programs as
// they do between threads.
//
// Callbacks go where they belong: the message pump and the prompts to the program whose
// call is running, a window's messages to the program that made the window (on the
// running call's connection when that program's call is running, else on its events
// connection). A program that goes away (its last connection closes) loses its windows
// and its attachments; when it goes during its own call, that call's callbacks answer
// their safe defaults and the call is halted. A connection that sends something
// malformed or too large is dropped. The service ends `linger_ms` after its last
// program left.
#pragma once

#include <string>

namespace sorcom::service {

struct ServerOptions {
  std::string socket;
  int linger_ms = 3000;
  int ready_fd = -1;  // written one byte once the socket listens (or another service has it)
};

// Runs the service until it ends; the process exit status.
int RunServer(const ServerOptions& options);

// Serves at `socket` (in a private directory) on threads of this process for as long as
// the process runs, without the service lock; false (with `error`) when it cannot
// listen. For programs that exercise a live service from inside, such as a fuzz target.
bool ServeInThisProcess(const std::string& socket, std::string& error);
// Waits (at most `timeout_ms`) until every accepted connection's thread has ended.
bool WaitForNoConnections(int timeout_ms);

}  // namespace sorcom::service
