// The one library instance behind the C exports, with the default platform, and the
// exports of the library frame: the owner and the reference count.
#include "api/library.h"

#include "api/export_guard.h"
#include "api/local_exports.h"
#include "emulator/synth.h"
#include "platform/posix_platform.h"
#include "sample/default_bank.h"
#include "sorcom/sorcom.h"

namespace sorcom {

void LoadDefaultRom(sorcom_emu::Synth& synth) {
  for (const std::vector<uint8_t>& record : DefaultBankRecords()) synth.PutRomItem(record);
}

PosixPlatform& LibraryPlatform() {
  static PosixPlatform platform;
  // The default device set's emulated synth holds the default bank in ROM, as ROM.SBF
  // describes it.
  static const bool rom_loaded = [] {
    if (sorcom_emu::Synth* synth = platform.VirtualMidi().EmulatedSynth(0)) LoadDefaultRom(*synth);
    return true;
  }();
  (void)rom_loaded;
  return platform;
}

CSorcomApp& LibraryInstance() {
  // The platform is made first, so it outlives the application object at exit.
  static Platform& platform = LibraryPlatform();
  static CSorcomApp app(platform);
  static const bool loaded = (app.InitInstance(), true);
  (void)loaded;
  return app;
}

}  // namespace sorcom

using sorcom::CSorcomApp;
using sorcom::api::Guarded;

namespace sorcom::local {

int16_t SORCOMSETOWNER(int16_t owner, uint16_t owner_window) {
  return Guarded<int16_t>(0, [&](CSorcomApp& app) { return app.SetOwner(owner, owner_window); });
}

int16_t SORCOMGETOWNER(void) {
  return Guarded<int16_t>(0, [](CSorcomApp& app) { return app.m_nOwner; });
}

uint16_t SORCOMGETOWNERWINDOW(void) {
  return Guarded<uint16_t>(0, [](CSorcomApp& app) { return app.m_hOwnerWnd; });
}

int16_t SORCOMGETREFERENCECOUNT(void) {
  return Guarded<int16_t>(
      0, [](CSorcomApp& app) { return static_cast<int16_t>(app.platform().GetModuleUsage()); });
}

}  // namespace sorcom::local
