// See jack_event_writer.h.
#include "platform/midi/jack_event_writer.h"

#include <jack/midiport.h>

#include <algorithm>
#include <limits>

namespace sorcom {
namespace {

constexpr size_t kLengthBytes = sizeof(uint32_t);

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::optional<uint32_t> ParseCount(std::string_view s) {
  s = Trim(s);
  if (s.empty() || s.size() > 9) return std::nullopt;
  uint32_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

size_t Cap(uint32_t limit) { return limit == 0 ? std::numeric_limits<size_t>::max() : limit; }

}  // namespace

std::optional<JackLimits> ParseJackLimits(std::string_view text) {
  const size_t comma = text.find(',');
  const std::optional<uint32_t> event = ParseCount(text.substr(0, comma));
  if (!event) return std::nullopt;
  JackLimits limits{*event, 0};
  if (comma != std::string_view::npos) {
    const std::optional<uint32_t> period = ParseCount(text.substr(comma + 1));
    if (!period) return std::nullopt;
    limits.period_bytes = *period;
  }
  return limits;
}

size_t WriteQueuedEvents(ByteRing& ring, JackWriteState& state, void* buffer,
                         const JackLimits& limits) {
  size_t budget = Cap(limits.period_bytes);
  // The largest event a period takes when nothing else is in it.
  const size_t whole =
      std::min({jack_midi_max_event_size(buffer), budget, Cap(limits.event_bytes)});
  size_t written = 0;
  while (budget > 0) {
    const size_t room =
        std::min({jack_midi_max_event_size(buffer), budget, Cap(limits.event_bytes)});
    if (room == 0) break;
    size_t take = 0;
    if (state.left > 0) {
      take = std::min<size_t>(state.left, room);
    } else {
      uint32_t size = 0;
      if (ring.Peek(&size, kLengthBytes) < kLengthBytes) break;
      if (ring.ReadSpace() < kLengthBytes + size) break;
      // A message that an event of an empty period would carry whole waits for one.
      if (size > room && size <= whole && written > 0) break;
      ring.Read(nullptr, kLengthBytes);
      state.left = size;
      take = std::min<size_t>(size, room);
      if (take == 0) continue;  // an empty unit
    }
    jack_midi_data_t* event = jack_midi_event_reserve(buffer, 0, take);
    if (event == nullptr) break;
    ring.Read(event, take);
    state.left -= static_cast<uint32_t>(take);
    budget -= take;
    written += take;
  }
  return written;
}

}  // namespace sorcom
