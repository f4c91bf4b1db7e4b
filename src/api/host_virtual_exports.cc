// The functions of sorcom/emulator.h: the virtual MIDI devices and their emulated synths,
// as a client sets them up and looks into them.
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>

#include "api/emulated_synths.h"
#include "api/local_exports.h"
#include "emulator/synth.h"
#include "platform/midi/emulated_synth_state.h"
#include "sorcom/emulator.h"

using sorcom::VirtualMidiSystem;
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
  // The parameter is really a plain pointer, so the size in its declaration is not enforced: the
  // caller must supply six readable bytes.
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

int SorcomEmuLoadDefaultRom(int synth) {
  return WithSynth(synth, [&](sorcom_emu::Synth& s) { sorcom::LoadDefaultRom(s); });
}

int SorcomEmuClearMemory(int synth) {
  return WithSynth(synth, [](sorcom_emu::Synth& s) { s.ClearMemory(); });
}

int SorcomEmuGetMasterVolume(int synth) {
  // Starts as the failure answer. The result of WithSynth can then be ignored: if the body never
  // runs, -1 is still there.
  int volume = -1;
  WithSynth(synth, [&](sorcom_emu::Synth& s) { volume = s.master_volume(); });
  return volume;
}

size_t SorcomEmuGetLog(int synth, uint8_t* buffer, size_t capacity) {
  size_t needed = 0;
  WithSynth(synth, [&](sorcom_emu::Synth& s) {
    // A null buffer is passed on with capacity 0 whatever the caller gave, so the pair never
    // claims room that does not exist.
    needed = sorcom::SerializeSynthLog(s, buffer, buffer == nullptr ? 0 : capacity);
  });
  return needed;
}

int SorcomEmuClearLog(int synth) {
  return WithSynth(synth, [](sorcom_emu::Synth& s) { s.ClearLog(); });
}

// ---- Protocol checks, sample memory, state files.

int SorcomEmuGetViolationCount(int synth) {
  int count = -1;
  WithSynth(synth, [&](sorcom_emu::Synth& s) {
    // Clamped before the cast: a count above INT_MAX could otherwise turn negative and be mistaken
    // for the -1 of an unknown synth.
    count = static_cast<int>(std::min<size_t>(s.ViolationCount(), INT_MAX));
  });
  return count;
}

size_t SorcomEmuGetViolations(int synth, char* buffer, size_t capacity) {
  std::string text;
  WithSynth(synth, [&](sorcom_emu::Synth& s) {
    // Every entry ends in a newline, the last one too: "ab" and "c" become "ab\nc\n", five
    // characters.
    for (const std::string& v : s.Violations()) text += v + "\n";
  });
  if (buffer != nullptr && capacity > 0) {
    // One byte is kept for the terminator. With capacity 4 and the five-character text "ab\nc\n",
    // n is 3, so the buffer receives "ab\n" and the terminating zero. The test for capacity above
    // 0 keeps the subtraction from wrapping.
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  // The full length without the terminator, even when the copy was cut: a result equal to or above
  // capacity means text is missing, and result + 1 bytes hold it all. An unknown synth gives 0,
  // the same as a synth with no violations.
  return text.size();
}

int SorcomEmuClearViolations(int synth) {
  return WithSynth(synth, [](sorcom_emu::Synth& s) { s.ClearViolations(); });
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
  bool ok = false;
  const int found = WithSynth(synth, [&](sorcom_emu::Synth& s) {
    ok = sorcom::SaveEmulatedSynthState(s, sorcom::LibraryInstance().platform().Files(), path);
  });
  return found == 0 && ok ? 0 : -1;
}

int SorcomEmuLoadState(int synth, const char* path) {
  if (path == nullptr) return -1;
  bool ok = false;
  // An unknown synth, a failed load and an exception during the load all end as -1; in the last
  // case Guarded has already turned the throw into -1.
  if (WithSynth(synth, [&](sorcom_emu::Synth& s) { ok = s.LoadState(path); }) != 0) return -1;
  return ok ? 0 : -1;
}

void SorcomVirtualSetWirePacing(int on) {
  // The body returns 0 only because WithDevices expects an int. The result is dropped, so with
  // another backend in use the call does nothing and the caller is not told.
  WithDevices([&](VirtualMidiSystem& d) {
    d.SetWirePacing(on != 0);
    return 0;
  });
}

}  // namespace sorcom::local
