// The client side of the service: every export of the C interface goes through Forward,
// which runs the in-process export when no service is in use ($SORCOM_SERVICE=off) and
// otherwise sends it to the service and copies its answer back.
//
// Each calling thread has its own connection; a callback from the service (a window
// procedure, a prompt, the message pump) runs on the thread whose call is waiting, and a
// call made inside it goes back on the same connection, so it runs inside the outer call
// in the service. A program's own windows also get the notifications of other programs'
// calls: those arrive on one events connection per program and run on its thread.
//
// When the service goes away, the export that finds out answers its failure result, and
// the next one connects again (starting a new service in "auto" mode and for a socket
// path). Windows and handlers belong to the service they were made in: after a
// reconnection the handlers are installed again, windows must be created again.
#pragma once

#include <cstdint>
#include <tuple>
#include <vector>

#include "service/bank_queries.h"
#include "service/export_list.h"
#include "service/protocol.h"

namespace sorcom::service {

// False when $SORCOM_SERVICE is "off" (read once, at first use).
bool ServiceInUse();

// A call's payload so far: its operation and the caller's working directory (an empty
// one for a call that reads no file).
Writer StartCall(uint32_t operation, bool with_directory = true);

// Runs one call in the service: `request` is a whole kCall payload; on true `reply` holds
// the kReply payload's values after its type byte. False when the service cannot be
// reached or answered with something malformed (the connection is then dropped).
bool CallService(const Writer& request, std::vector<uint8_t>& reply);

// A reply that did not decode: drops this thread's connection.
void ReplyWasMalformed();

template <typename Spec, typename... P>
typename Spec::Result Forward(P... args) {
  using R = typename Spec::Result;
  if (!ServiceInUse()) return Spec::kFunction(args...);
  const std::tuple<P...> tuple(args...);
  Writer request = StartCall(kExportId<Spec>, !kBankQuery<Spec>);
  std::vector<uint8_t> reply;
  if (!Spec::Encode(request, tuple) || !CallService(request, reply)) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      return FailureOf<R>(Spec::kFailure);
    }
  }
  Reader reader(reply);
  if constexpr (std::is_void_v<R>) {
    if (!Spec::Decode(reader, tuple, nullptr)) ReplyWasMalformed();
  } else {
    R result{};
    if (!Spec::Decode(reader, tuple, &result)) {
      ReplyWasMalformed();
      return FailureOf<R>(Spec::kFailure);
    }
    return result;
  }
}

// The host functions kept partly in the client.
uint16_t ClientCreateWindow(SorcomWindowProc proc, void* user);
void ClientDestroyWindow(uint16_t window);
void ClientSetMessagePump(SorcomMessagePump pump, void* user);
void ClientSetMessageBoxHandler(SorcomMessageBoxHandler handler, void* user);
void ClientSetOpenFileHandler(SorcomOpenFileHandler handler, void* user);
int ClientAttach(bool attach);

// The load work of the shared object: the in-process state is made only when no
// service is in use.
void LoadLibrary();

}  // namespace sorcom::service
