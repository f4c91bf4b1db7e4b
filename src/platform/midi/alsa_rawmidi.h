// The raw MIDI backend: real MIDI ports driven as raw byte streams, so a sample download
// (raw 8-bit bytes inside an open SysEx) reaches the port exactly as sent.
//
// Devices, output and input lists alike: every raw MIDI subdevice of every ALSA card, in
// the order (card, device, subdevice), named by the subdevice name, else the device name;
// then the byte-stream paths of the port-name mapping ([Raw Outputs], [Raw Inputs]: a
// pseudo-terminal or a FIFO standing in for a raw MIDI device), in the mapping's order,
// named by their keys. [Port Names] renames any of them, by product name or by ALSA name
// ("hw:C,D,S"). Names longer than the capability record's field are cut there.
//
// Ports are opened non-blocking and waited on with poll(), so an idle input costs
// nothing and a stalled output fails after kStallMs without progress instead of hanging.
// Open errors map to the platform codes: busy 4 (allocated), no such device 2, out of
// memory 7, not permitted 3, anything else 1. A pseudo-terminal is put into raw mode.
#pragma once

#include <memory>
#include <string>

#include "platform/midi/midi.h"
#include "platform/midi/midi_port_map.h"
#include "platform/midi/stream_midi.h"

namespace sorcom {

inline constexpr int kRawMidiStallMs = 2000;

// The backend over what is found now. No device at all: null, with `problem` saying so.
std::unique_ptr<MidiSystem> MakeRawMidiSystem(const MidiPortMap& map, std::string* problem);

// Opens a byte-stream path as one direction of a device (exposed for tests).
uint16_t OpenByteStreamPath(const std::string& path, bool input,
                            std::unique_ptr<MidiStreamPort>* port);

}  // namespace sorcom
