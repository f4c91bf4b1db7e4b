// The host functions of the MIDI layer: choosing the backend, listing its devices, and
// playing channel messages into a virtual input device as a keyboard on that port would.
#include <algorithm>
#include <cstring>
#include <string>

#include "api/export_guard.h"
#include "api/local_exports.h"
#include "platform/midi/midi_stream_parser.h"
#include "platform/posix_platform.h"
#include "sorcom/host.h"
#include "sorcom/sorcom.h"

using sorcom::CSorcomApp;
using sorcom::LibraryPlatform;
using sorcom::MidiStreamParser;
using sorcom::MidiSystem;
using sorcom::VirtualMidiSystem;
using sorcom::api::Guarded;

namespace sorcom::local {

int SorcomSelectMidiBackend(const char* name) {
  if (name == nullptr) return -1;
  return Guarded<int>(
      -1, [&](CSorcomApp&) { return LibraryPlatform().ChooseMidiBackend(name) ? 0 : -1; });
}

int SorcomVirtualPlayInput(uint16_t device, const uint8_t* bytes, size_t size) {
  if (bytes == nullptr && size != 0) return -1;
  return Guarded<int>(-1, [&](CSorcomApp&) {
    VirtualMidiSystem* devices = LibraryPlatform().ActiveVirtualMidi();
    if (devices == nullptr || device >= devices->NumInDevices()) return -1;
    // What arrives on the port is parsed as a real input parses its byte stream.
    MidiStreamParser parser(
        64 * 1024, false,
        {[&](uint32_t message) { devices->InjectShort(device, message); },
         [&](const uint8_t* data, size_t length) { devices->InjectLong(device, data, length); }});
    parser.Feed(bytes, size);
    // Returns once the input's handler has seen every message.
    devices->WaitForDeliveries();
    return 0;
  });
}

int SorcomGetMidiDeviceCaps(int output, uint16_t device, uint8_t* caps) {
  if (caps == nullptr) return -1;
  return Guarded<int>(-1, [&](CSorcomApp& app) {
    std::memset(caps, 0, SORCOM_MIDI_OUT_CAPS_SIZE);
    MidiSystem& midi = app.platform().Midi();
    const uint16_t count = output != 0 ? midi.NumOutDevices() : midi.NumInDevices();
    if (device < count) {
      if (output != 0) {
        midi.GetOutCaps(device, caps, SORCOM_MIDI_OUT_CAPS_SIZE);
      } else {
        midi.GetInCaps(device, caps, SORCOM_MIDI_OUT_CAPS_SIZE);
      }
    }
    return static_cast<int>(count);
  });
}

int SorcomGetMidiBackendName(char* buffer) {
  if (buffer == nullptr) return -1;
  return Guarded<int>(-1, [&](CSorcomApp&) {
    const std::string name = LibraryPlatform().MidiBackendName();
    std::memset(buffer, 0, 32);
    std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), 31));
    return 0;
  });
}

}  // namespace sorcom::local
