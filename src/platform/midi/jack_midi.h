// The JACK backend: two JACK clients for the library, never starting a server: "sorcom"
// holds the ports that send to devices, "sorcom-in" those that receive from them. Apart,
// a request and its reply run one way through JACK's graph (sorcom, then the synth's
// client, then sorcom-in), all inside one period; in one client they would close a loop,
// which JACK breaks by holding one of its connections back a whole period. (JACK adds
// "-01" and so on to a name that another program already uses.)
//
// The devices are the JACK MIDI ports of other clients found when the backend starts: an
// output device is another client's input port and an input device another client's
// output port, both in the order JACK lists them. A device's product name is the port's
// own part of its "client:port" name, or the alias it was given by hand (jack_alias with
// a name that has no colon; JACK's own aliases have one), so that a port a network link
// brings in (netjack's "remote:midi_to_slave_1") can name the synth port behind it.
// [Port Names] of the mapping renames ports by the full name, the short name or an alias.
//
// Opening a device registers a port of the library's client for that direction and
// connects it to the device's port. Each message written goes out as JACK MIDI events
// (jack_event_writer.h): whole by default, queued across periods while the period's buffer
// has no room for it and never dropped; cut only when it is larger than an empty period's
// buffer, or than the caps that [JACK Limits] of the mapping sets for the peer's client or
// port (bytes per event, bytes per period), which a link between servers needs.
// A write returns once its last event is in a period's buffer. Incoming events are copied
// into the input's ring and parsed as a byte stream on the reader thread, so a SysEx cut
// into events arrives whole. The process callback takes no lock, allocates nothing and
// never blocks. When the server goes away, writes fail and inputs fall silent; a write
// with no period passing for kJackStallMs fails too. A [JACK Limits] value that is not
// "EVENT, PERIOD" keeps the backend from starting, and says which.
#pragma once

#include <memory>
#include <string>

#include "platform/midi/midi.h"
#include "platform/midi/midi_port_map.h"

namespace sorcom {

inline constexpr int kJackStallMs = 2000;
inline constexpr const char* kJackClientName = "sorcom";
inline constexpr const char* kJackInputClientName = "sorcom-in";

// Null when no JACK server is running, with `problem` saying so. `notice` (when given)
// names the JACK ports ("client:port") that the mapping's [Port Names] renames but the
// server does not have, so a map written for a link that is down says so.
std::unique_ptr<MidiSystem> MakeJackMidiSystem(const MidiPortMap& map, std::string* problem,
                                               std::string* notice = nullptr);

}  // namespace sorcom
