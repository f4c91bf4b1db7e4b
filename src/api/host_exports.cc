// The host functions: owner windows and registered messages, the message pump hook,
// the prompt handlers and the client attachments of the library instance's platform.
#include "api/export_guard.h"
#include "api/kept_host_functions.h"
#include "api/local_exports.h"
#include "platform/posix_platform.h"
#include "sorcom/host.h"

using sorcom::CSorcomApp;
using sorcom::LibraryPlatform;
using sorcom::api::Guarded;
using sorcom::api::GuardedVoid;

namespace sorcom::local {

uint16_t SorcomCreateWindow(SorcomWindowProc proc, void* user) {
  return Guarded<uint16_t>(
      0, [&](CSorcomApp&) { return LibraryPlatform().Windows().Create(proc, user); });
}

void SorcomDestroyWindow(uint16_t window) {
  GuardedVoid([&](CSorcomApp&) { LibraryPlatform().Windows().Destroy(window); });
}

uint16_t SorcomRegisterWindowMessage(const char* name) {
  if (name == nullptr) return 0;
  return Guarded<uint16_t>(
      0, [&](CSorcomApp&) { return LibraryPlatform().RegisterWindowMessage(name); });
}

void SorcomSetMessagePump(SorcomMessagePump pump, void* user) {
  GuardedVoid([&](CSorcomApp&) { LibraryPlatform().SetMessagePump(pump, user); });
}

void SorcomSetMessageBoxHandler(SorcomMessageBoxHandler handler, void* user) {
  GuardedVoid([&](CSorcomApp&) { LibraryPlatform().SetMessageBoxHandler(handler, user); });
}

void SorcomSetOpenFileHandler(SorcomOpenFileHandler handler, void* user) {
  GuardedVoid([&](CSorcomApp&) { LibraryPlatform().SetOpenFileHandler(handler, user); });
}

int SorcomAttachClient(void) {
  return Guarded<int>(0, [](CSorcomApp&) { return LibraryPlatform().AttachClient(); });
}

int SorcomDetachClient(void) {
  return Guarded<int>(0, [](CSorcomApp&) { return LibraryPlatform().DetachClient(); });
}

}  // namespace sorcom::local
