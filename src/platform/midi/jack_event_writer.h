// Putting queued MIDI messages into a JACK port's period buffer, within limits that a
// link between JACK servers needs: the bytes of one event and the bytes of one period.
//
// A writer queues each message in a ByteRing as one unit: its length (uint32) and then its
// bytes. WriteQueuedEvents, called from the process callback, moves units into the
// period's buffer as events. A message is kept whole while one event may carry it;
// otherwise it is cut into events of the largest size allowed, the rest following in the
// same period or later ones, and every reader of the byte stream puts it together again.
// A message that fits an empty period but not what is left of this one waits for the next
// period instead of being cut. Nothing is dropped. It takes no lock, allocates nothing and
// never blocks.
//
// Limits of 0 mean none: the JACK buffer alone bounds an event and a period, which keeps
// whole events between the clients of one server.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/midi/byte_ring.h"

namespace sorcom {

struct JackLimits {
  uint32_t event_bytes = 0;   // the most bytes one event carries; 0: no cap
  uint32_t period_bytes = 0;  // the most bytes one period carries; 0: no cap
  bool operator==(const JackLimits&) const = default;
};

// "EVENT, PERIOD" (decimal, blanks allowed; PERIOD may be left out), as the port-name
// mapping and sorcom-synth take them. Empty for anything else.
std::optional<JackLimits> ParseJackLimits(std::string_view text);

// What a writer keeps between periods: the bytes of a cut message still to go.
struct JackWriteState {
  uint32_t left = 0;
};

// Moves queued units of `ring` into the cleared JACK MIDI `buffer` at frame 0. Returns the
// message bytes written.
size_t WriteQueuedEvents(ByteRing& ring, JackWriteState& state, void* buffer,
                         const JackLimits& limits);

}  // namespace sorcom
