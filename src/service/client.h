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
// When the service goes away, the next call starts (or finds) a new one and brings the
// program back into it (client_session.h); a call that was under way when it went
// answers its failure result, and that is told once on stderr and through the message
// box handler, as is every reason the service cannot be reached.
//
// In-process, a program whose $SORCOM_STATE names a state file keeps that state as the
// service would (state_keeper.h), after each of its outermost calls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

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

// In-process calls: the first starts the keeper of $SORCOM_STATE; the end of an
// outermost one lets it keep what changed.
void LocalCallBegins();
void LocalCallEnds(uint32_t op, std::optional<int64_t> result);

// What a service started anew must hear again of this program (client_session.h).
void NoteRegisteredMessage(const char* name, uint16_t number);
void NoteOwner(int16_t owner, uint16_t window);
void NoteSynthScan();

template <typename Entry, typename R, typename... P>
void NoteForwarded(const R& result, P... args) {
  if constexpr (std::is_same_v<Entry, SorcomRegisterWindowMessage_export>) {
    if (result != 0) NoteRegisteredMessage(args..., result);
  } else if constexpr (std::is_same_v<Entry, SORCOMSETOWNER_export>) {
    NoteOwner(args...);
  } else if constexpr (std::is_same_v<Entry, SORCOMINITIALIZE_export> ||
                       std::is_same_v<Entry, SORCOMGETSORVELLOSYNTHCOUNT_export> ||
                       std::is_same_v<Entry, SORCOMGETSORVELLOSYNTHOUTPUTCAPS_export> ||
                       std::is_same_v<Entry, SORCOMINITIALIZESYNTH_export>) {
    NoteSynthScan();
  }
  (void)result;
  ((void)args, ...);
}

template <typename Entry, typename... P>
typename Entry::Result Forward(P... args) {
  using R = typename Entry::Result;
  if (!ServiceInUse()) {
    if constexpr (kBankQuery<Entry>) return Entry::kFunction(args...);
    LocalCallBegins();
    if constexpr (std::is_void_v<R>) {
      Entry::kFunction(args...);
      LocalCallEnds(kExportId<Entry>, std::nullopt);
      return;
    } else {
      const R result = Entry::kFunction(args...);
      std::optional<int64_t> number;
      if constexpr (std::is_integral_v<R>) number = static_cast<int64_t>(result);
      LocalCallEnds(kExportId<Entry>, number);
      return result;
    }
  }
  const std::tuple<P...> tuple(args...);
  Writer request = StartCall(kExportId<Entry>, !kBankQuery<Entry>);
  std::vector<uint8_t> reply;
  if (!Entry::Encode(request, tuple) || !CallService(request, reply)) {
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      return FailureOf<R>(Entry::kFailure);
    }
  }
  Reader reader(reply);
  if constexpr (std::is_void_v<R>) {
    if (!Entry::Decode(reader, tuple, nullptr)) ReplyWasMalformed();
    NoteForwarded<Entry>(0, args...);
  } else {
    R result{};
    if (!Entry::Decode(reader, tuple, &result)) {
      ReplyWasMalformed();
      return FailureOf<R>(Entry::kFailure);
    }
    if constexpr (std::is_integral_v<R>) NoteForwarded<Entry>(result, args...);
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
int ClientServiceInfo(SorcomServiceInfo* info);
int ClientStopService();
int ClientStartFresh();

// The load work of the shared object: the in-process state is made only when no
// service is in use.
void LoadLibrary();

}  // namespace sorcom::service
