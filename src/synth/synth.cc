// See synth.h. Construction reads the delays, marks every item changed and opens the
// ports; an open that fails shows its message (the text id is the message's help id)
// and leaves the port closed, so the scan judges the synth by its handles.
#include "synth/synth.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>

#include "base/ascii.h"
#include "frame/app.h"
#include "platform/platform.h"
#include "resources/strings.h"

namespace sorcom {
namespace {

// Manages one synth's ports, its stored settings and the mark that says its content has changed.
// OpenPorts takes the port number from the last character of the output's name and passes it to
// OpenInputPort, which finds the matching input and builds m_szName. That name is the section
// under which InitializeSettings reads presets and UpdateSynthDirty writes the mark, so the ports
// come first. A handle of 0 means closed, which lets open and close skip ports already in the
// wanted state.
constexpr const char* kNamePrefix = "Sorvello ";

// The integer value of a one-character string: its digit, 0 when it is not a digit.
int PortNumberOf(char c) { return (c >= '0' && c <= '9') ? c - '0' : 0; }

unsigned OutOpenTextId(uint16_t error) {
  switch (error) {
    case kMmBadDeviceId:
      return kTextOutOpenBadDevice;
    case kMmNotEnabled:
      return kTextOutOpenNotEnabled;
    case kMmAllocated:
      return kTextOutOpenAllocated;
    case kMmNoMemory:
      return kTextOutOpenNoMemory;
    default:
      return kTextOutOpenUnknown;
  }
}

template <typename T>
std::unique_ptr<T> AllocateZeroed() {
  // A failed allocation yields null instead of an exception; InitializeSettings tests for it and
  // returns false.
  return std::unique_ptr<T>(new (std::nothrow) T());
}

}  // namespace

bool SynthNameIsCandidate(std::string_view name) {
  return StartsWithNoCase(name, LoadString(kTextMainSynthOut));
}

bool SynthNameIsOutdated(std::string_view name) {
  return StartsWithNoCase(name, LoadString(kTextSeriesSynth)) ||
         StartsWithNoCase(name, LoadString(kTextWavetableSynth));
}

CSynth::CSynth(CSorcomApp& app, uint16_t out_device, int16_t index)
    : m_bank(&app.values), m_nOutDevice(out_device), m_nIndex(index), app_(app) {
  m_hTransmit = AllocateZeroed<std::array<uint8_t, kTransferBufferSize>>();
  m_hReceive = AllocateZeroed<std::array<uint8_t, kTransferBufferSize>>();
  m_hOutHeader = AllocateZeroed<MidiHeader>();
  m_hInHeader = AllocateZeroed<MidiHeader>();
  // The raw pointers only borrow from the unique_ptr members, so they must not be freed and stay
  // valid as long as those members keep their objects.
  m_pTransmit = m_hTransmit ? m_hTransmit->data() : nullptr;
  m_pReceive = m_hReceive ? m_hReceive->data() : nullptr;
  m_pOutHeader = m_hOutHeader.get();
  m_pInHeader = m_hInHeader.get();

  Settings settings = app_.settings();
  app_.values.patch_delay = static_cast<int16_t>(settings.ReadPatchDelay());
  app_.values.sample_delay = static_cast<int16_t>(settings.ReadSampleDelay());

  MarkAllChanged();
  OpenPorts();
}

// Closes at once even during a download stream, since a close put off to EndDownloadStream could
// not run after the object is gone.
CSynth::~CSynth() { ClosePortsNow(); }

bool CSynth::OpenPorts() {
  m_bClosePending = false;  // the ports are wanted open again
  MidiSystem& midi = app_.platform().Midi();
  int port_number = m_nPortNumber >= 0 ? m_nPortNumber : 1;
  if (m_hMidiOut == 0) {
    std::array<uint8_t, kMidiOutCapsSize> caps{};
    if (midi.GetOutCaps(m_nOutDevice, caps.data(), caps.size()) != kMmNoError) return false;
    const std::string name = CapsProductName(caps.data(), caps.size());

    const uint16_t error =
        midi.OpenOut(&m_hMidiOut, m_nOutDevice, app_.transport().MIDIOUTPUTHANDLER());
    if (error != kMmNoError) {
      const unsigned id = OutOpenTextId(error);
      m_hMidiOut = 0;
      app_.MessageBox(FormatText(LoadString(id), name), kMbOk, id);
      return false;
    }

    if (!SynthNameIsCandidate(name)) {
      // Closed before the message is shown: the prompt lets other callers in, and the
      // port of a device that is no synth must not stay open meanwhile.
      const bool outdated = SynthNameIsOutdated(name);
      midi.ResetOut(m_hMidiOut);
      midi.CloseOut(m_hMidiOut);
      m_hMidiOut = 0;
      if (outdated)
        app_.MessageBox(FormatText(LoadString(kTextDriverOutdated), name), kMbOk,
                        kTextDriverOutdated);
      return false;
    }

    // The daughterboard output carries the main output's port character, exactly.
    const char port_char = name.back();  // not empty: it begins with the synth prefix
    const std::string daughter = LoadString(kTextDaughterSynthOut) + " " + port_char;
    const uint16_t outputs = midi.NumOutDevices();
    for (uint16_t d = 0; d < outputs; ++d) {
      std::array<uint8_t, kMidiOutCapsSize> other{};
      midi.GetOutCaps(d, other.data(), other.size());
      if (CapsProductName(other.data(), other.size()) == daughter)
        m_nDaughterOutDevice = static_cast<int16_t>(d);
    }
    if (m_nDaughterOutDevice != -1 && m_hDaughterOut == 0) {
      if (midi.OpenOut(&m_hDaughterOut, static_cast<uint16_t>(m_nDaughterOutDevice),
                       app_.transport().MIDIOUTPUTHANDLER()) != kMmNoError)
        m_hDaughterOut = 0;
    }

    port_number = PortNumberOf(port_char);
    m_nPortNumber = static_cast<int16_t>(port_number);
    if (m_nTimeout == 0)
      m_nTimeout = static_cast<uint16_t>(std::clamp(app_.settings().ReadTimeout(name), 0, 0xFFFF));
  }
  if (m_hMidiIn != 0) return true;
  return OpenInputPort(port_number);
}

bool CSynth::OpenInputPort(int port_number) {
  MidiSystem& midi = app_.platform().Midi();
  m_nInDevice = -1;
  const std::string prefix = LoadString(kTextMainSynthIn);
  const uint16_t inputs = midi.NumInDevices();
  for (uint16_t j = 0; j < inputs; ++j) {
    std::array<uint8_t, kMidiInCapsSize> caps{};
    midi.GetInCaps(j, caps.data(), caps.size());
    const std::string name = CapsProductName(caps.data(), caps.size());
    if (!name.empty() && StartsWithNoCase(name, prefix) && PortNumberOf(name.back()) == port_number)
      m_nInDevice = static_cast<int16_t>(j);
  }

  // "Sorvello " and at most two digits of the port number.
  const std::string digits = std::to_string(port_number).substr(0, 2);
  m_szName.fill('\0');
  std::snprintf(m_szName.data(), m_szName.size(), "%s%s", kNamePrefix, digits.c_str());

  if (m_nInDevice == -1 || midi.OpenIn(&m_hMidiIn, static_cast<uint16_t>(m_nInDevice),
                                       app_.transport().MIDIINPUTHANDLER()) != kMmNoError) {
    m_hMidiIn = 0;
    app_.MessageBox(LoadString(kTextMidiInOpenFailed), kMbOk, kTextMidiInOpenFailed);
    return false;
  }
  return true;
}

void CSynth::ClosePorts() {
  if (m_bDownloadOpen) {
    m_bClosePending = true;
    return;
  }
  ClosePortsNow();
}

void CSynth::EndDownloadStream() {
  // Cleared before ClosePorts is called, which would otherwise put the close off again.
  m_bDownloadOpen = false;
  if (m_bClosePending) ClosePorts();
}

void CSynth::WakeFirstInLine() {
  if (!m_exchangeQueue.empty()) app_.lock().WakeWaiter(*m_exchangeQueue.front().waker);
}

void CSynth::ClosePortsNow() {
  // Whoever waits for a turn finds the ports closed, and wakes the next one as it leaves.
  WakeFirstInLine();
  m_bClosePending = false;
  MidiSystem& midi = app_.platform().Midi();
  if (m_hMidiIn != 0) {
    midi.StopIn(m_hMidiIn);
    midi.ResetIn(m_hMidiIn);
    midi.CloseIn(m_hMidiIn);
    m_hMidiIn = 0;
  }
  if (m_hDaughterOut != 0) {
    midi.ResetOut(m_hDaughterOut);
    midi.CloseOut(m_hDaughterOut);
    m_hDaughterOut = 0;
  }
  if (m_hMidiOut != 0) {
    midi.ResetOut(m_hMidiOut);
    midi.CloseOut(m_hMidiOut);
    m_hMidiOut = 0;
  }
}

bool CSynth::InitializeSettings() {
  if (m_pTransmit == nullptr || m_pReceive == nullptr || m_pOutHeader == nullptr ||
      m_pInHeader == nullptr)
    return false;
  // Later calls only reopen the ports and leave the presets in memory alone. During a download
  // stream ClosePorts merely marks the close as pending; OpenPorts then cancels the mark and finds
  // the handles still open, so the stream is not disturbed.
  if (m_bInitialized) {
    ClosePorts();
    return OpenPorts();
  }
  Platform& platform = app_.platform();
  platform.SetWaitCursor(true);
  Settings settings = app_.settings();
  // This is a view into m_szName, not a copy, so the name must not change while the presets are
  // read.
  const std::string_view section = name();
  m_nMasterVolume = static_cast<int16_t>(settings.ReadMasterVolume(section));
  m_nReverbPreset = static_cast<int16_t>(settings.ReadReverbPreset(section));
  m_nChorusPreset = static_cast<int16_t>(settings.ReadChorusPreset(section));
  m_nDaughterReverbPreset = static_cast<int16_t>(settings.ReadDaughterReverbPreset(section));
  m_nDaughterChorusPreset = static_cast<int16_t>(settings.ReadDaughterChorusPreset(section));
  platform.SetWaitCursor(false);
  m_bInitialized = 1;
  return true;
}

void CSynth::MarkAllChanged() {
  m_keymapDirtyMasks.fill(0xFFFFFFFFu);
  m_programDirtyMasks.fill(0xFFFFFFFFu);
  // The limit counts 32-bit mask words: 256 sets the first 256 and leaves the rest as they are,
  // while 2000 is held to the array's 1024.
  const size_t limit = std::min<size_t>(app_.values.sample_header_limit, m_sampleDirtyMasks.size());
  std::fill(m_sampleDirtyMasks.begin(), m_sampleDirtyMasks.begin() + limit, 0xFFFFFFFFu);
}

void CSynth::UpdateSynthDirty(int16_t change_count, int16_t event) {
  Settings settings = app_.settings();
  // A nonzero count writes "1" whatever the event. With a count of 0, replaced or reset content
  // still writes "1" and sets m_bChangeAnnounced, which keeps a later item event with count 0 from
  // writing "0". A saved event with count 0 writes nothing and only stores the count.
  if (change_count != 0) {
    settings.WriteSorcomDirty(name(), "1");
  } else if (event == kDirtyContentReplaced || event == kDirtyContentReset) {
    settings.WriteSorcomDirty(name(), "1");
    m_bChangeAnnounced = 1;
  } else if (event == kDirtyItemChanged) {
    if (!m_bChangeAnnounced) settings.WriteSorcomDirty(name(), "0");
  }
  m_nSynthChanges = change_count;
}

}  // namespace sorcom
