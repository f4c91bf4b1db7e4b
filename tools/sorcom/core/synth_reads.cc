// Synth reports and controls over the C interface (see synth_reads.h).
#include "synth_reads.h"

#include <cstring>

#include "bank_reads.h"
#include "bytes.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool::core {

Caps ReadCaps(int16_t synth) {
  std::array<uint8_t, SORCOM_MIDI_OUT_CAPS_SIZE> raw{};
  if (SORCOMGETSORVELLOSYNTHOUTPUTCAPS(synth, raw.data()) != 0) return Caps{};
  return DecodeCaps(raw.data());
}

Caps DecodeCaps(const uint8_t* p) {
  Caps c;
  c.ok = true;
  c.manufacturer = Le16(p);
  c.product = Le16(p + 2);
  c.driver_version = Le16(p + 4);
  c.product_name.assign(reinterpret_cast<const char*>(p + 6),
                        strnlen(reinterpret_cast<const char*>(p + 6), 32));
  c.technology = Le16(p + 38);
  c.voices = Le16(p + 40);
  c.notes = Le16(p + 42);
  c.channel_mask = Le16(p + 44);
  c.support = Le32(p + 46);
  return c;
}

std::string SynthName(int16_t synth) {
  char name[32] = {};
  SORCOMGETSYNTHNAME(synth, name);
  return std::string(name, strnlen(name, sizeof name));
}

std::vector<SynthSummary> ListSynths() {
  std::vector<SynthSummary> out;
  const unsigned count = SORCOMGETSORVELLOSYNTHCOUNT();
  for (unsigned i = 0; i < count; ++i) {
    const auto synth = static_cast<int16_t>(i);
    out.push_back({synth, SynthName(synth), ReadCaps(synth).product_name, CurrentBankName(synth)});
  }
  return out;
}

VersionReport ReadVersion(int16_t synth) {
  const SorcomVersionInfo info = SORCOMREPORTVERSIONINFO(synth);
  VersionReport v;
  for (size_t i = 0; i < v.bytes.size() && i < sizeof info.bytes; ++i) v.bytes[i] = info.bytes[i];
  return v;
}

ConfigReport ReadConfiguration(int16_t synth) {
  ConfigReport c;
  SORCOMREPORTCONFIGURATION(synth, &c.first, &c.second);
  return c;
}

MemoryReport ReadFreeMemory(int16_t synth) {
  MemoryReport m;
  SORCOMREPORTFREEMEMORY(synth, &m.free_patch_bytes, &m.free_sample_bytes);
  return m;
}

AskedControls ReadControls(int16_t synth) {
  AskedControls c;
  c.volume = SORCOMGETSYNTHVOLUME(synth);
  c.reverb_preset = SORCOMGETREVERBPRESET(synth);
  c.chorus_preset = SORCOMGETCHORUSPRESET(synth);
  c.db_reverb_preset = SORCOMGETDAUGHTERBOARDREVERBPRESET(synth);
  c.db_chorus_preset = SORCOMGETDAUGHTERBOARDCHORUSPRESET(synth);
  for (int16_t ch = 0; ch < 16; ++ch)
    c.tuning[static_cast<size_t>(ch)] = SORCOMGETTUNING(synth, ch);
  return c;
}

}  // namespace sorcom_tool::core
