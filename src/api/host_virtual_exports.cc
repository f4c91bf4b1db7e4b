// The host functions of the virtual MIDI devices and their emulated synths.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "api/export_guard.h"
#include "api/local_exports.h"
#include "emulator/synth.h"
#include "platform/midi/emulated_synth_state.h"
#include "platform/posix_platform.h"
#include "sorcom/host.h"

namespace sorcom::api {
namespace {

// The virtual devices, or null when another MIDI backend is in use.
VirtualMidiSystem* Devices(CSorcomApp&) { return LibraryPlatform().ActiveVirtualMidi(); }

// Runs `body` on the virtual devices: its result, or -1 when they are not in use.
template <typename Body>
int WithDevices(Body&& body) {
  return Guarded<int>(-1, [&](CSorcomApp& app) {
    VirtualMidiSystem* devices = Devices(app);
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

}  // namespace
}  // namespace sorcom::api

using sorcom::CSorcomApp;
using sorcom::VirtualMidiSystem;
using sorcom::api::Guarded;
using sorcom::api::WithDevices;
using sorcom::api::WithSynth;

namespace sorcom::local {

int SorcomVirtualClearDevices(void) {
  return WithDevices([](VirtualMidiSystem& d) { return d.ClearDevices() ? 0 : -1; });
}

int SorcomVirtualAddSynth(void) {
  return WithDevices([](VirtualMidiSystem& d) { return d.AddSynth(); });
}

int SorcomVirtualAddOutput(const char* name, int synth, int port, uint16_t open_error) {
  if (name == nullptr) return -1;
  return WithDevices(
      [&](VirtualMidiSystem& d) { return d.AddOutput(name, synth, port, open_error); });
}

int SorcomVirtualAddInput(const char* name, int synth, uint16_t open_error) {
  if (name == nullptr) return -1;
  return WithDevices([&](VirtualMidiSystem& d) { return d.AddInput(name, synth, open_error); });
}

int SorcomVirtualSetDriverKnowsVolume(int synth, int knows) {
  return WithDevices(
      [&](VirtualMidiSystem& d) { return d.SetDriverKnowsVolume(synth, knows != 0) ? 0 : -1; });
}

int SorcomEmuSetVersion(int synth, const uint8_t version[6]) {
  if (version == nullptr) return -1;
  std::array<uint8_t, 6> bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = version[i];
  return WithSynth(synth, [&](sorcom_emu::Synth& s) { s.set_version(bytes); });
}

int SorcomEmuSetConfiguration(int synth, uint32_t first, uint32_t second) {
  return WithSynth(synth, [&](sorcom_emu::Synth& s) { s.set_configuration(first, second); });
}

int SorcomEmuSetMemorySizes(int synth, uint32_t patch_bytes, uint32_t sample_bytes) {
  return WithSynth(synth,
                   [&](sorcom_emu::Synth& s) { s.set_memory_sizes(patch_bytes, sample_bytes); });
}

int SorcomEmuSetReplyDelay(int synth, uint32_t milliseconds) {
  return WithSynth(synth, [&](sorcom_emu::Synth& s) { s.set_reply_delay_ms(milliseconds); });
}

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

int SorcomEmuLoadDefaultRom(int synth) {
  return WithSynth(synth, [&](sorcom_emu::Synth& s) { sorcom::LoadDefaultRom(s); });
}

int SorcomEmuClearMemory(int synth) {
  return WithSynth(synth, [](sorcom_emu::Synth& s) { s.ClearMemory(); });
}

int SorcomEmuGetMasterVolume(int synth) {
  int volume = -1;
  WithSynth(synth, [&](sorcom_emu::Synth& s) { volume = s.master_volume(); });
  return volume;
}

size_t SorcomEmuGetLog(int synth, uint8_t* buffer, size_t capacity) {
  size_t needed = 0;
  WithSynth(synth, [&](sorcom_emu::Synth& s) {
    needed = sorcom::SerializeSynthLog(s, buffer, buffer == nullptr ? 0 : capacity);
  });
  return needed;
}

int SorcomEmuClearLog(int synth) {
  return WithSynth(synth, [](sorcom_emu::Synth& s) { s.ClearLog(); });
}

// ---- Protocol checks, faults, sample memory, state files.

int SorcomEmuGetViolationCount(int synth) {
  int count = -1;
  WithSynth(synth, [&](sorcom_emu::Synth& s) {
    count = static_cast<int>(std::min<size_t>(s.ViolationCount(), INT_MAX));
  });
  return count;
}

size_t SorcomEmuGetViolations(int synth, char* buffer, size_t capacity) {
  std::string text;
  WithSynth(synth, [&](sorcom_emu::Synth& s) {
    for (const std::string& v : s.Violations()) text += v + "\n";
  });
  if (buffer != nullptr && capacity > 0) {
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return text.size();
}

int SorcomEmuClearViolations(int synth) {
  return WithSynth(synth, [](sorcom_emu::Synth& s) { s.ClearViolations(); });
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

int64_t SorcomEmuGetSampleData(int synth, uint16_t number, uint8_t* buffer, size_t capacity) {
  int64_t size = -1;
  WithSynth(synth, [&](sorcom_emu::Synth& s) {
    if (const auto n = s.CopySampleData(number, buffer, capacity)) size = static_cast<int64_t>(*n);
  });
  return size;
}

int SorcomEmuSaveState(int synth, const char* path) {
  if (path == nullptr) return -1;
  return Guarded<int>(-1, [&](CSorcomApp& app) {
    VirtualMidiSystem* devices = sorcom::api::Devices(app);
    const sorcom_emu::Synth* s = devices != nullptr ? devices->EmulatedSynth(synth) : nullptr;
    if (s == nullptr) return -1;
    return sorcom::SaveEmulatedSynthState(*s, app.platform().Files(), path) ? 0 : -1;
  });
}

int SorcomEmuLoadState(int synth, const char* path) {
  if (path == nullptr) return -1;
  bool ok = false;
  if (WithSynth(synth, [&](sorcom_emu::Synth& s) { ok = s.LoadState(path); }) != 0) return -1;
  return ok ? 0 : -1;
}

void SorcomVirtualSetWirePacing(int on) {
  WithDevices([&](VirtualMidiSystem& d) {
    d.SetWirePacing(on != 0);
    return 0;
  });
}

}  // namespace sorcom::local
