// The JACK backend: one JACK client for the library ("sorcom"), never starting a server.
// The devices are the JACK MIDI ports of other clients found when the backend starts: an
// output device is another client's input port and an input device another client's
// output port, both in the order JACK lists them, with the port's own part of its
// "client:port" name as the product name. [Port Names] of the mapping renames them, by
// the full or the short name.
//
// Opening a device registers a port of the library's client and connects it to the
// device's port. Each message written goes out as one JACK MIDI event, queued across
// periods while the period's buffer has no room for it and never dropped or cut; only a
// message larger than an empty period's buffer is cut into events of the largest size.
// A write returns once its last event is in a period's buffer. Incoming events are copied
// into the input's ring and parsed as a byte stream on the reader thread. The process
// callback takes no lock, allocates nothing and never blocks. When the server goes away,
// writes fail and inputs fall silent; a write with no period passing for kJackStallMs
// fails too.
#pragma once

#include <memory>
#include <string>

#include "platform/midi/midi.h"
#include "platform/midi/midi_port_map.h"

namespace sorcom {

inline constexpr int kJackStallMs = 2000;

// Null when no JACK server is running, with `problem` saying so.
std::unique_ptr<MidiSystem> MakeJackMidiSystem(const MidiPortMap& map, std::string* problem);

}  // namespace sorcom
