// See discovery.h.
#include "synth/discovery.h"

#include <array>
#include <new>
#include <string>

#include "frame/app.h"
#include "platform/midi/midi.h"
#include "resources/strings.h"
#include "synth/synth.h"

namespace sorcom {
namespace {

constexpr const char* kSynthsFoundSection = "Synths Found";

}  // namespace

void DestroySynth(CSynth* synth) { delete synth; }

void FindSynths(CSorcomApp& app) {
  // Set first: the scan's prompts let other callers in, and one that gets in then uses
  // the registry as it stands instead of scanning again over the synths already in it.
  app.m_bInitialized = 1;
  MidiSystem& midi = app.platform().Midi();
  // The device set the scan sees is the one the library keeps. A MIDI system that could
  // not be reached leaves no devices, and the user is told why.
  const std::string unavailable = midi.FixDevices();
  if (!unavailable.empty()) {
    app.MessageBox(FormatText(LoadString(kTextMidiUnavailable), unavailable), kMbOk,
                   kTextMidiUnavailable);
  }
  const std::string notice = midi.TakeNotice();
  if (!notice.empty()) {
    app.MessageBox(FormatText(LoadString(kTextMidiMapNotice), notice), kMbOk, kTextMidiMapNotice);
  }

  Settings settings = app.settings();
  const bool diagnostics = settings.ReadDiagnostics() != 0;
  if (diagnostics) settings.DeleteDiagnosticsFile();
  const std::string ignore_section = LoadString(kTextIgnoreDrivers);

  for (auto& entry : app.m_synths) entry.reset();
  app.m_nSynths = 0;
  const uint16_t outputs = midi.NumOutDevices();
  for (uint16_t d = 0; d < outputs; ++d) {
    std::array<uint8_t, kMidiOutCapsSize> caps{};
    midi.GetOutCaps(d, caps.data(), caps.size());
    const std::string name = CapsProductName(caps.data(), caps.size());

    bool candidate = false;
    if (SynthNameIsCandidate(name))
      candidate = settings.ReadIgnoreDriver(name) == 0;
    else
      candidate = SynthNameIsOutdated(name);
    if (!candidate) {
      if (diagnostics) settings.WriteDiagnosticsEntry(ignore_section, name);
      continue;
    }

    SynthPtr synth(new (std::nothrow) CSynth(app, d, static_cast<int16_t>(app.m_nSynths)),
                   SynthDeleter{&DestroySynth});
    if (!synth || synth->m_hMidiOut == 0 || synth->m_hMidiIn == 0) continue;
    // The registry is full: a further synth is closed again and listed nowhere.
    if (app.m_nSynths >= kMaxSynths) continue;
    const std::string found = synth->name();
    app.m_synths[app.m_nSynths] = std::move(synth);
    ++app.m_nSynths;
    if (diagnostics) settings.WriteDiagnosticsEntry(kSynthsFoundSection, found);
  }
}

int16_t InitializeLibrary(CSorcomApp& app) {
  if (!app.m_bInitialized) FindSynths(app);
  Settings settings = app.settings();
  if (settings.ReadReboot() == 0) return 0;
  for (uint16_t i = 0; i < app.m_nSynths; ++i) {
    if (app.m_synths[i]) settings.DeleteLastBankLoaded(app.m_synths[i]->name());
  }
  return settings.WriteRebootCleared() ? 1 : 0;
}

int16_t HaltAllProcesses(CSorcomApp& app) {
  const int usage = app.platform().GetModuleUsage();
  if (usage <= 1) return static_cast<int16_t>(usage);
  app.m_bHalt = 1;
  for (uint16_t i = 0; i < app.m_nSynths; ++i) {
    if (app.m_synths[i]) app.m_synths[i]->ClosePorts();
  }
  app.CloseAuditionInput();
  return 0;
}

}  // namespace sorcom
