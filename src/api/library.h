// The one library instance behind the C exports and the platform it runs on, both made at
// first use (the shared library makes that first use happen at load).
#pragma once

#include "frame/app.h"

namespace sorcom_emu {
class Synth;
}

namespace sorcom {

class PosixPlatform;

// The application object behind the C exports, constructed with LibraryPlatform().
CSorcomApp& LibraryInstance();

// The platform the library instance runs on, as what it is: the host controls (windows,
// the pump and prompt hooks, client attachments, the MIDI backend choice and the virtual
// devices) are reached through it, never by casting the instance's Platform.
PosixPlatform& LibraryPlatform();

// Puts the default bank's records (sample/default_bank.h) into an emulated synth's ROM.
void LoadDefaultRom(sorcom_emu::Synth& synth);

}  // namespace sorcom
