// The host functions of the MIDI layer: choosing the backend and listing its devices.
#include <algorithm>
#include <cstring>
#include <string>

#include "api/export_guard.h"
#include "api/local_exports.h"
#include "platform/posix_platform.h"
#include "sorcom/host.h"
#include "sorcom/sorcom.h"

using sorcom::CSorcomApp;
using sorcom::LibraryPlatform;
using sorcom::MidiSystem;
using sorcom::api::Guarded;

namespace sorcom::local {

int SorcomSelectMidiBackend(const char* name) {
  if (name == nullptr) return -1;
  return Guarded<int>(
      -1, [&](CSorcomApp&) { return LibraryPlatform().ChooseMidiBackend(name) ? 0 : -1; });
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
