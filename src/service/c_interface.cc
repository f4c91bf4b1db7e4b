// The C interface's host operations: the host functions whose callbacks stay in this
// process (windows, the pump, the prompt handlers, client attachments) and the service's
// own status, end and fresh start, each handed to the client side (service/client.h). Every other
// export and host function is forwarded by the functions made at build time from the export table
// (export_table.inc).
#include "service/client.h"
#include "sorcom/sorcom.h"

using namespace sorcom::service;  // NOLINT: the client operations

extern "C" {

SORCOM_API uint16_t SorcomCreateWindow(SorcomWindowProc proc, void* user) {
  return ClientCreateWindow(proc, user);
}
SORCOM_API void SorcomDestroyWindow(uint16_t window) { ClientDestroyWindow(window); }
SORCOM_API void SorcomSetMessagePump(SorcomMessagePump pump, void* user) {
  ClientSetMessagePump(pump, user);
}
SORCOM_API void SorcomSetMessageBoxHandler(SorcomMessageBoxHandler handler, void* user) {
  ClientSetMessageBoxHandler(handler, user);
}
SORCOM_API void SorcomSetOpenFileHandler(SorcomOpenFileHandler handler, void* user) {
  ClientSetOpenFileHandler(handler, user);
}
SORCOM_API int SorcomAttachClient(void) { return ClientAttach(true); }
SORCOM_API int SorcomDetachClient(void) { return ClientAttach(false); }
SORCOM_API int SorcomGetServiceInfo(SorcomServiceInfo* info) { return ClientServiceInfo(info); }
SORCOM_API int SorcomStopService(void) { return ClientStopService(); }
SORCOM_API int SorcomStartFresh(void) { return ClientStartFresh(); }

}  // extern "C"
