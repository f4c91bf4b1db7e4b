// The exports of the synth connection: the first-use scan, the synths found, the halt,
// and opening, closing and initialising one synth. Each checks its index and calls in.
#include <algorithm>
#include <cstring>
#include <string>

#include "api/export_guard.h"
#include "api/local_exports.h"
#include "platform/midi/midi.h"
#include "sorcom/sorcom.h"
#include "synth/discovery.h"
#include "synth/synth.h"

using sorcom::BusyScope;
using sorcom::CSorcomApp;
using sorcom::CSynth;
using sorcom::api::Guarded;
using sorcom::api::GuardedVoid;

namespace {

void EnsureScanned(CSorcomApp& app) {
  // The scan's result is ignored. Callers simply go on, and their index lookup or the synth count
  // shows what was found. Must be called with the library lock held, as the exports here do from
  // inside their guarded bodies.
  if (!app.m_bInitialized) sorcom::InitializeLibrary(app);
}

}  // namespace

namespace sorcom::local {

int16_t SORCOMINITIALIZE(void) {
  // Calls the scan without testing m_bInitialized, so a repeated call reaches InitializeLibrary
  // again, unlike the exports that go through EnsureScanned.
  return Guarded<int16_t>(0, [](CSorcomApp& app) { return sorcom::InitializeLibrary(app); });
}

uint16_t SORCOMGETSORVELLOSYNTHCOUNT(void) {
  return Guarded<uint16_t>(0, [](CSorcomApp& app) {
    // Has to come before the count is read, or a host that asks for the count first would get the
    // value from before any scan.
    EnsureScanned(app);
    return app.m_nSynths;
  });
}

void SORCOMGETSYNTHNAME(int16_t synth, char* buffer) {
  if (buffer == nullptr) return;
  // Emptied before the guarded part, so a bad index or an exception leaves the caller an empty
  // string, not old contents.
  buffer[0] = '\0';
  GuardedVoid([&](CSorcomApp& app) {
    const CSynth* s = app.Synth(synth);
    if (s == nullptr) return;
    // The limit leaves room for the terminator: at most kSynthNameSize bytes are written, and the
    // caller's buffer must hold that many, as no size is passed.
    const size_t length = strnlen(s->name(), sorcom::kSynthNameSize - 1);
    std::memcpy(buffer, s->name(), length);
    buffer[length] = '\0';
  });
}

int16_t SORCOMGETCURRENTBANKNAME(int16_t synth, char* buffer, int16_t size) {
  if (buffer == nullptr) return 0;
  // Room for the terminator at least; a buffer without any is left alone.
  if (size <= 0) return 0;
  buffer[0] = '\0';
  return Guarded<int16_t>(0, [&](CSorcomApp& app) -> int16_t {
    const CSynth* s = app.Synth(synth);
    if (s == nullptr) return 0;
    const std::string path = app.settings().ReadLastBankLoaded(s->name());
    // Size is at least 1 here, so the subtraction cannot wrap. With size 8 and a path of 20
    // characters, 7 are copied, the terminator goes to buffer[7] and 7 is returned. The limit also
    // keeps the result within int16_t.
    const size_t copied = std::min<size_t>(path.size(), static_cast<size_t>(size) - 1);
    std::memcpy(buffer, path.data(), copied);
    buffer[copied] = '\0';
    return static_cast<int16_t>(copied);
  });
}

int16_t SORCOMHALTALLPROCESSES(void) {
  // The halt request takes effect at once, also while another caller's operation holds
  // the library lock (it stops at its next check); the halt then goes on under the lock.
  // With one client there is nothing to halt, and the request is not made.
  try {
    CSorcomApp& app = sorcom::LibraryInstance();
    if (app.platform().GetModuleUsage() > 1) app.m_bHalt = 1;
  } catch (...) {
    return 0;
  }
  return Guarded<int16_t>(0, [](CSorcomApp& app) { return sorcom::HaltAllProcesses(app); });
}

uint16_t SORCOMGETSORVELLOSYNTHOUTPUTCAPS(int16_t synth, uint8_t* caps) {
  return Guarded<uint16_t>(sorcom::kMmError, [&](CSorcomApp& app) -> uint16_t {
    EnsureScanned(app);
    const CSynth* s = app.Synth(synth);
    // The index is checked before the pointer, so a bad synth with null caps answers
    // kMmBadDeviceId.
    if (s == nullptr) return sorcom::kMmBadDeviceId;
    if (caps == nullptr) return sorcom::kMmInvalidParam;
    return app.platform().Midi().GetOutCaps(s->m_nOutDevice, caps, sorcom::kMidiOutCapsSize);
  });
}

// The two unnamed arguments are accepted and have no effect.
uint16_t SORCOMINITIALIZESYNTH(int16_t synth, int16_t, int16_t) {
  return Guarded<uint16_t>(0, [&](CSorcomApp& app) -> uint16_t {
    EnsureScanned(app);
    CSynth* s = app.Synth(synth);
    if (s == nullptr) return 0;
    // Taken only after the index check, so a bad index answers without the wait. It stays in scope
    // until the settings are done and the handle has been read.
    BusyScope busy(app, BusyScope::kWaitFirst);
    return s->InitializeSettings() ? s->m_hMidiOut : 0;
  });
}

int16_t SORCOMISSYNTHINITIALIZED(int16_t synth) {
  return Guarded<int16_t>(0, [&](CSorcomApp& app) -> int16_t {
    const CSynth* s = app.Synth(synth);
    return s == nullptr ? 0 : s->m_bInitialized;
  });
}

uint16_t SORCOMOPENSYNTH(int16_t synth) {
  return Guarded<uint16_t>(0, [&](CSorcomApp& app) -> uint16_t {
    // No scan is started here, so the index must already be known to the application.
    CSynth* s = app.Synth(synth);
    if (s == nullptr) return 0;
    BusyScope busy(app, BusyScope::kWaitFirst);
    return s->OpenPorts() ? s->m_hMidiOut : 0;
  });
}

void SORCOMCLOSESYNTH(int16_t synth) {
  GuardedVoid([&](CSorcomApp& app) {
    CSynth* s = app.Synth(synth);
    if (s == nullptr) return;
    // Declared before ClosePorts so that the ports are closed with the busy flag held, as opening
    // them is.
    BusyScope busy(app, BusyScope::kWaitFirst);
    s->ClosePorts();
  });
}

}  // namespace sorcom::local
