// The host functions of the MIDI layer: choosing the backend, and playing channel
// messages into a virtual input device as a keyboard on that port would.
#include "api/export_guard.h"
#include "platform/midi/midi_stream_parser.h"
#include "platform/posix_platform.h"
#include "sorcom/host.h"

using sorcom::CSorcomApp;
using sorcom::MidiStreamParser;
using sorcom::PosixPlatform;
using sorcom::VirtualMidiSystem;
using sorcom::api::Guarded;

namespace sorcom::local {

int SorcomSelectMidiBackend(const char* name) {
  if (name == nullptr) return -1;
  return Guarded<int>(-1, [&](CSorcomApp& app) {
    return static_cast<PosixPlatform&>(app.platform()).ChooseMidiBackend(name) ? 0 : -1;
  });
}

int SorcomVirtualPlayInput(uint16_t device, const uint8_t* bytes, size_t size) {
  if (bytes == nullptr && size != 0) return -1;
  return Guarded<int>(-1, [&](CSorcomApp& app) {
    VirtualMidiSystem* devices = static_cast<PosixPlatform&>(app.platform()).ActiveVirtualMidi();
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

}  // namespace sorcom::local
