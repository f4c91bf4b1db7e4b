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

extern "C" {

SORCOM_API uint16_t SorcomCreateWindow(SorcomWindowProc proc, void* user) {
  return Guarded<uint16_t>(0, [&](CSorcomApp& app) { return Host(app).Windows().Create(proc, user); });
}

SORCOM_API void SorcomDestroyWindow(uint16_t window) {
  GuardedVoid([&](CSorcomApp& app) { Host(app).Windows().Destroy(window); });
}

SORCOM_API uint16_t SorcomRegisterWindowMessage(const char* name) {
  if (name == nullptr) return 0;
  return Guarded<uint16_t>(0, [&](CSorcomApp& app) { return Host(app).RegisterWindowMessage(name); });
}

SORCOM_API void SorcomSetMessagePump(SorcomMessagePump pump, void* user) {
  GuardedVoid([&](CSorcomApp& app) { Host(app).SetMessagePump(pump, user); });
}

SORCOM_API void SorcomSetMessageBoxHandler(SorcomMessageBoxHandler handler, void* user) {
  GuardedVoid([&](CSorcomApp& app) { Host(app).SetMessageBoxHandler(handler, user); });
}

SORCOM_API void SorcomSetOpenFileHandler(SorcomOpenFileHandler handler, void* user) {
  GuardedVoid([&](CSorcomApp& app) { Host(app).SetOpenFileHandler(handler, user); });
}

SORCOM_API int SorcomAttachClient(void) {
  return Guarded<int>(0, [](CSorcomApp& app) { return Host(app).AttachClient(); });
}

SORCOM_API int SorcomDetachClient(void) {
  return Guarded<int>(0, [](CSorcomApp& app) { return Host(app).DetachClient(); });
}

}  // extern "C"
