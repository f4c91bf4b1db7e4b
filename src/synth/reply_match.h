// Which replies answer a request to the synth.
//
// A reply answers only its own request: its command byte (byte 4) equals the request's.
// The replies of the query and the get also carry an item (kind at data byte 0, number at
// data bytes 2-3, as in the request's selector); a reply that names an item must name the
// requested kind and number. A "no item" reply (kind byte 0) names none: it is taken on
// its command byte alone. A reply too short to show its kind and number is taken as well:
// the command finds it short and fails it. Every match of a frame is marked ambiguous:
// a "no item" reply would answer a query for any other item just as well, and a report's
// reply names nothing at all, so a late one would answer the next report of its kind. A
// request that is not a frame F0 07 21 01 <command> ... gets no match (any reply answers
// it).
#pragma once

#include <cstdint>
#include <span>

#include "transport/sysex_transport.h"

namespace sorcom {

// True when `reply` can be the answer to `request` (both whole messages from their F0).
bool AnswersRequest(std::span<const uint8_t> request, std::span<const uint8_t> reply);

// The reply match for `request`, holding a copy of what it compares (the request buffer
// may be reused while the reply is still awaited, or owed).
ReplyMatch ReplyMatchFor(std::span<const uint8_t> request);

}  // namespace sorcom
