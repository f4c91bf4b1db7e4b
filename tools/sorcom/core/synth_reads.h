// What a synth reports over the C interface: the synths found, each one's device and
// bank, its version, configuration and free-memory reports and the controls it can be
// asked for.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sorcom_tool::core {

struct Caps {
  bool ok = false;
  unsigned manufacturer = 0, product = 0, driver_version = 0;
  std::string product_name;
  unsigned technology = 0, voices = 0, notes = 0, channel_mask = 0;
  uint32_t support = 0;
};
Caps ReadCaps(int16_t synth);
// A MIDI output's capability record (SORCOM_MIDI_OUT_CAPS_SIZE bytes) decoded.
Caps DecodeCaps(const uint8_t* record);
std::string SynthName(int16_t synth);

struct SynthSummary {
  int16_t synth = 0;
  std::string name;
  std::string device;  // the product name of its output
  std::string bank;    // the bank file last loaded or saved
};
std::vector<SynthSummary> ListSynths();

struct VersionReport {
  std::array<uint8_t, 6> bytes{};
  unsigned Word() const { return bytes[0] | (bytes[1] << 8); }
  std::string Text() const {
    return std::to_string(Word() >> 8) + "." + std::to_string(Word() & 0xFF);
  }
};
struct ConfigReport {
  uint32_t first = 0, second = 0;
};
struct MemoryReport {
  uint32_t free_patch_bytes = 0, free_sample_bytes = 0;
};
VersionReport ReadVersion(int16_t synth);
ConfigReport ReadConfiguration(int16_t synth);
MemoryReport ReadFreeMemory(int16_t synth);

// The controls the synth object remembers and answers for.
struct AskedControls {
  int volume = 0;
  int reverb_preset = 0, chorus_preset = 0;
  int db_reverb_preset = 0, db_chorus_preset = 0;
  std::array<int, 16> tuning{};  // cents, channels 1-16
};
AskedControls ReadControls(int16_t synth);

}  // namespace sorcom_tool::core
