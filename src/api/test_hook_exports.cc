// The hooks of the tests into the emulated synths and the virtual devices
// (api/test_hooks.h): faults, items put straight into memory, transmissions fed to a
// synth and input played into a virtual device. Part of the library state, so that the
// service runs them too; their C functions are in the static library sorcom_test_hooks.
#include <optional>
#include <vector>

#include "api/emulated_synths.h"
#include "api/local_exports.h"
#include "api/test_hooks.h"
#include "emulator/synth.h"
#include "platform/midi/midi_stream_parser.h"

using sorcom::MidiStreamParser;
using sorcom::VirtualMidiSystem;
using sorcom::api::WithDevices;
using sorcom::api::WithSynth;

namespace sorcom::local {

int SorcomEmuSetFault(int synth, int fault) {
  sorcom_emu::Fault value;
  if (!sorcom::EmulatorFaultFromCode(fault, &value)) return -1;
  return WithSynth(synth, [&](sorcom_emu::Synth& s) { s.set_fault(value); });
}

int SorcomEmuPutItem(int synth, const uint8_t* record, size_t size, int rom) {
  if (record == nullptr || size == 0) return -1;
  const std::vector<uint8_t> bytes(record, record + size);
  return WithSynth(synth, [&](sorcom_emu::Synth& s) {
    if (rom != 0) {
      s.PutRomItem(bytes);
    } else {
      s.PutRamItem(bytes);
    }
  });
}

int SorcomEmuReceive(int synth, int port, const uint8_t* data, size_t size) {
  if ((data == nullptr && size != 0) ||
      (port != sorcom::kVirtualPortMain && port != sorcom::kVirtualPortDaughter)) {
    return -1;
  }
  bool accepted = true;
  const int found = WithSynth(synth, [&](sorcom_emu::Synth& s) {
    const auto to =
        port == sorcom::kVirtualPortMain ? sorcom_emu::Port::kMain : sorcom_emu::Port::kDaughter;
    accepted = s.ReceiveLong(to, data, size);
  });
  if (found != 0) return -1;
  return accepted ? 0 : 1;
}

int SorcomEmuFailNextExchange(int synth, int command, int kind, int number, int fault) {
  sorcom_emu::Fault mode;
  if ((command != 1 && command != 2) || kind < 0 || kind > 0xFF || number < 0 || number > 0xFFFF ||
      !sorcom::EmulatorFaultFromCode(fault, &mode)) {
    return -1;
  }
  return WithSynth(synth, [&](sorcom_emu::Synth& s) {
    s.FailNextExchange(static_cast<uint8_t>(command), static_cast<uint8_t>(kind),
                       static_cast<uint16_t>(number), mode);
  });
}

int SorcomEmuRefusePuts(int synth, int count, int kind) {
  if (kind < 0 || kind > 0xFF) return -1;
  return WithSynth(synth,
                   [&](sorcom_emu::Synth& s) { s.RefusePuts(count, static_cast<uint8_t>(kind)); });
}

int SorcomEmuSetFreeMemory(int synth, uint32_t free_patch, uint32_t free_sample) {
  return WithSynth(synth,
                   [&](sorcom_emu::Synth& s) { s.set_free_memory(free_patch, free_sample); });
}

int SorcomEmuChangeAfterQuery(int synth, int kind, int number, const uint8_t* record, size_t size) {
  if (kind < 0 || kind > 0xFF || number < 0 || number > 0xFFFF) return -1;
  std::optional<std::vector<uint8_t>> replacement;
  if (record != nullptr) {
    // An item record of exactly this kind and number, nothing else.
    if (size < 22 || record[0] != kind || (record[2] | (record[3] << 8)) != number) return -1;
    replacement.emplace(record, record + size);
  }
  return WithSynth(synth, [&](sorcom_emu::Synth& s) {
    s.ChangeAfterQuery(static_cast<uint8_t>(kind), static_cast<uint16_t>(number), replacement);
  });
}

int SorcomEmuRefuseNextDownload(int synth) {
  return WithSynth(synth, [](sorcom_emu::Synth& s) { s.RefuseNextDownload(); });
}

int SorcomEmuCutNextDownload(int synth, uint32_t after_bytes) {
  return WithSynth(synth, [&](sorcom_emu::Synth& s) { s.CutNextDownload(after_bytes); });
}

int SorcomVirtualPlayInput(uint16_t device, const uint8_t* bytes, size_t size) {
  if (bytes == nullptr && size != 0) return -1;
  return WithDevices([&](VirtualMidiSystem& d) {
    VirtualMidiSystem* devices = &d;
    if (device >= devices->NumInDevices()) return -1;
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
