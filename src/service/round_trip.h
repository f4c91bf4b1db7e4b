// Callbacks sent from the service to a client and their answers. A callback goes out on
// a connection and this thread waits for its answer, running the calls that the client
// makes inside the callback first (nested in the call this thread serves). A bounded
// callback (a notification) that gets no answer for kNotifyTimeout counts as answered
// with 0; its connection then carries nothing else until the late answer has come.
//
// The thread that runs a call keeps what that call is about in its CallContext.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "service/server_connection.h"

namespace sorcom::service {

// A notification that gets no answer for this long counts as answered with 0.
inline constexpr auto kNotifyTimeout = std::chrono::seconds(3);

struct CallContext {
  // The connection whose call this thread is running (null: none).
  Connection* current = nullptr;
  // The callback whose inner calls this thread is running (null: none).
  const Waiter* serving = nullptr;
  // The programs that left a notification of this thread's call unanswered: the call
  // sends them no more.
  std::set<const Program*> unanswered;
};
CallContext& ThisCall();

// The halt request of the library, raised by a service that is asked to stop.
void RaiseHalt();

enum class Outcome { kAnswered, kLost, kUnanswered };

struct Answer {
  Outcome outcome = Outcome::kLost;
  std::vector<uint8_t> frame;  // the answer's values, after its type byte
};

// Sends a callback on `c` and waits for its answer, running the calls that come first.
// With `bounded`, a client that stays silent for kNotifyTimeout leaves it unanswered.
Answer RoundTrip(Connection& c, const Writer& callback, bool bounded = false);

// A callback answered by one number; nullopt (the call then takes the safe default) when
// the client went away or answered something else. A lost callback halts nothing: the
// call goes on with the safe answer.
std::optional<int64_t> NumberAnswer(Connection& c, const Writer& callback, bool bounded = false);

// Whether this thread may send a callback on `c` now: not while an abandoned callback
// still owes its answer there (the client is inside it), except from inside that
// callback's own calls.
bool InStep(Connection& c);

}  // namespace sorcom::service
