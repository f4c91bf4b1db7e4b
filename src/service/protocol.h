// The conversation between a client program and the service, on top of the frames of
// wire.h.
//
//  - A connection begins with kHello {magic, protocol version, export count, role,
//    program token u64, pid} and the service's kWelcome {service pid, identity (see
//    service_identity.h)}, or kRefused {text} when the service takes no more connections.
//    The export count makes a client and a service built from different export lists
//    refuse each other; a program compares the identity with its own.
//  - kCall {operation u32, working directory, arguments}: operations below kExportCount
//    are the exports of export_list.h; the rest are the host operations below. The
//    call runs in the caller's working directory. The answer is kReply.
//  - While a call runs, the service may send kCallback {kind, ...} on that connection;
//    the client answers kReturn {...}, and may make further calls before it does (they
//    run inside the callback, as a callback's calls do in one process).
//  - A program's events connection (role kEvents) carries only the callbacks of its own
//    windows that come from other programs' calls.
//  - A control connection (role kControl) belongs to no program: it asks for the
//    service's status or its end (the ControlOp calls), and never starts a service.
#pragma once

#include <cstdint>

#include "api/kept_host_functions.h"
#include "service/export_list.h"
#include "sorcom/host.h"

namespace sorcom::service {

inline constexpr uint32_t kMagic = 0x4D4F4353;  // "SCOM"
inline constexpr uint32_t kProtocolVersion = 2;

enum class Role : uint8_t {
  kCalls = 0,    // a client thread's calls (and the callbacks of those calls)
  kEvents = 1,   // callbacks of the program's windows from other programs' calls
  kControl = 2,  // the service's status and end, from no program
};

// Host operations, after the exports.
enum class HostOp : uint32_t {
  kCreateWindow = 0x10000,  // {} -> {handle}
  kDestroyWindow,           // {handle} -> {}
  kSetHooks,                // {pump, message box, open file: u8 each} -> {}
  kAttachClient,            // {} -> {count}
  kDetachClient,            // {} -> {count}
  kCreateWindowAt,          // {handle} -> {handle, or 0 when that handle is taken}
  kStartFresh,              // {} -> {0, the number of other programs (refused), or -1}
};

// The calls of a control connection.
enum class ControlOp : uint32_t {
  kStatus = 0x20000,  // {} -> {the status, see ServiceStatus}
  kStop,              // {} -> {}: the service ends (after the running calls, bounded)
};

// Callback kinds.
enum class CallbackKind : uint8_t {
  kWindow = 1,      // {window, message, wparam, lparam i64, text present u8 [, text]}
                    //   -> {result i64}
  kPump = 2,        // {} -> {}
  kMessageBox = 3,  // {owner, text, caption, style, help id} -> {answer i64}
  kOpenFile = 4,    // {owner, title, filter, initial dir, initial name, capacity}
                    //   -> {chosen u8 [, path]}
};

}  // namespace sorcom::service
