// How every export enters the library: take the library lock, run the body against the
// one application object, and turn anything thrown into the export's fallback answer,
// so nothing is thrown across the C boundary.
#pragma once

#include <new>

#include "frame/app.h"

namespace sorcom_emu {
class Synth;
}

namespace sorcom {

class PosixPlatform;

// Puts the default bank's records (sample/default_bank.h) into an emulated synth's ROM.
void LoadDefaultRom(sorcom_emu::Synth& synth);

// The application object behind the C exports (constructed with the default platform
// at first use; the shared library makes that first use happen at load).
CSorcomApp& LibraryInstance();

// The platform the library instance runs on, as what it is: the host controls (windows,
// the pump and prompt hooks, client attachments, the MIDI backend choice and the virtual
// devices) are reached through it, never by casting the instance's Platform.
PosixPlatform& LibraryPlatform();

namespace api {

template <typename Result, typename Body>
Result Guarded(Result fallback, Body&& body) {
  try {
    CSorcomApp& app = LibraryInstance();
    TaskGuard guard(app.lock());
    return body(app);
  } catch (...) {
    return fallback;
  }
}

template <typename Body>
void GuardedVoid(Body&& body) {
  try {
    CSorcomApp& app = LibraryInstance();
    TaskGuard guard(app.lock());
    body(app);
  } catch (...) {
  }
}

}  // namespace api
}  // namespace sorcom
