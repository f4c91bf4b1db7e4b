// How the host functions of the virtual devices and their emulated synths enter the
// library: under the library lock, on the library instance's virtual devices, answering
// -1 while another MIDI backend is in use or for an unknown synth.
#pragma once

#include "api/export_guard.h"
#include "platform/midi/virtual_midi.h"
#include "platform/posix_platform.h"

namespace sorcom::api {

// Runs `body` on the virtual devices: its result, or -1 when they are not in use.
template <typename Body>
int WithDevices(Body&& body) {
  return Guarded<int>(-1, [&](CSorcomApp&) {
    VirtualMidiSystem* devices = LibraryPlatform().ActiveVirtualMidi();
    return devices == nullptr ? -1 : body(*devices);
  });
}

// Runs `body` on emulated synth `id`: 0, or -1 for an unknown synth.
template <typename Body>
int WithSynth(int id, Body&& body) {
  return WithDevices([&](VirtualMidiSystem& devices) {
    sorcom_emu::Synth* synth = devices.EmulatedSynth(id);
    if (synth == nullptr) return -1;
    body(*synth);
    return 0;
  });
}

}  // namespace sorcom::api
