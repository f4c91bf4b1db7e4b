// Running the calls of a connection: an export under the hold of the library lock that
// its row of the export table names (shared for a bank query, so that reads of the banks
// run side by side; none for the halt, which takes the lock itself) in the caller's
// working directory, or one of the host operations (windows, hooks, attachments) against
// the program registry. A calls connection's own thread runs its calls one after the other
// (RunCall); a call made inside a callback runs nested in the call around it (Execute).
#pragma once

#include <cstdint>
#include <vector>

#include "service/server_connection.h"

namespace sorcom::service {

// Runs one call frame, its answer into `reply` (a fresh kReply frame); false for a frame
// that is malformed or fails its checks.
bool Execute(Connection& c, const std::vector<uint8_t>& frame, Writer& reply);

// Runs one call of a calls connection on this, the connection's thread, and sends its
// reply; false when the connection is to end. What the call changed in the state is kept
// (state_keeper.h) before the reply goes.
bool RunCall(Connection& c, const std::vector<uint8_t>& frame, Writer& reply);

// How many calls of calls connections are running now.
int RunningCalls();

// The connection ended (its client hung up, or its reader saw the end): its waiters
// give up and its callbacks take their safe answers from now on. A call still running
// goes on to its end: a program that goes away halts nothing, not even its own call,
// since a halt would stop every program's operation.
void MarkDead(Connection& c);

}  // namespace sorcom::service
