// The host functions: owner windows and registered messages, the message pump hook,
// the prompt handlers and the client attachments of the library instance's platform.
#include "api/export_guard.h"
#include "platform/posix_platform.h"
#include "sorcom/host.h"

namespace sorcom::api {
namespace {

PosixPlatform& Host(CSorcomApp& app) { return static_cast<PosixPlatform&>(app.platform()); }

}  // namespace
}  // namespace sorcom::api

using sorcom::CSorcomApp;
using sorcom::api::Guarded;
using sorcom::api::GuardedVoid;
using sorcom::api::Host;

namespace sorcom::local {

uint16_t SorcomCreateWindow(SorcomWindowProc proc, void* user) {
  return Guarded<uint16_t>(0,
                           [&](CSorcomApp& app) { return Host(app).Windows().Create(proc, user); });
}

void SorcomDestroyWindow(uint16_t window) {
  GuardedVoid([&](CSorcomApp& app) { Host(app).Windows().Destroy(window); });
}

uint16_t SorcomRegisterWindowMessage(const char* name) {
  if (name == nullptr) return 0;
  return Guarded<uint16_t>(0,
                           [&](CSorcomApp& app) { return Host(app).RegisterWindowMessage(name); });
}

void SorcomSetMessagePump(SorcomMessagePump pump, void* user) {
  GuardedVoid([&](CSorcomApp& app) { Host(app).SetMessagePump(pump, user); });
}

void SorcomSetMessageBoxHandler(SorcomMessageBoxHandler handler, void* user) {
  GuardedVoid([&](CSorcomApp& app) { Host(app).SetMessageBoxHandler(handler, user); });
}

void SorcomSetOpenFileHandler(SorcomOpenFileHandler handler, void* user) {
  GuardedVoid([&](CSorcomApp& app) { Host(app).SetOpenFileHandler(handler, user); });
}

int SorcomAttachClient(void) {
  return Guarded<int>(0, [](CSorcomApp& app) { return Host(app).AttachClient(); });
}

int SorcomDetachClient(void) {
  return Guarded<int>(0, [](CSorcomApp& app) { return Host(app).DetachClient(); });
}

}  // namespace sorcom::local
