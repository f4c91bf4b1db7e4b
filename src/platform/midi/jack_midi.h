// The JACK backend: two JACK clients for the library, never starting a server: "sorcom"
// holds the ports that send to devices, "sorcom-in" those that receive from them. Apart,
// a request and its reply run one way through JACK's graph (sorcom, then the synth's
// client, then sorcom-in), all inside one period; in one client they would close a loop,
// which JACK breaks by holding one of its connections back a whole period. (JACK adds
// "-01" and so on to a name that another program already uses.)
//
// The devices are the JACK MIDI ports of other clients found when the backend starts: an
// output device is another client's input port and an input device another client's
// output port, both in the order JACK lists them, with the port's own part of its
// "client:port" name as the product name. [Port Names] of the mapping renames them, by
// the full or the short name.
//
// Opening a device registers a port of the library's client for that direction and
// connects it to the device's port. Each message written goes out as one JACK MIDI event, queued
// across periods while the period's buffer has no room for it and never dropped or cut; only a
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
inline constexpr const char* kJackClientName = "sorcom";
inline constexpr const char* kJackInputClientName = "sorcom-in";

// Null when no JACK server is running, with `problem` saying so.
std::unique_ptr<MidiSystem> MakeJackMidiSystem(const MidiPortMap& map, std::string* problem);

}  // namespace sorcom
