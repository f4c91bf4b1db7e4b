// See transact.h. The headers and the receive buffer are the synth's own, made once; an
// exchange only fills them in. The transport may release the library lock while it
// waits for a reply.
#include "synth/transact.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "frame/app.h"
#include "resources/sysex_strings.h"
#include "synth/commands.h"
#include "synth/reply_match.h"
#include "synth/synth.h"
#include "transport/sysex_transport.h"

namespace sorcom {
namespace {

constexpr uint16_t kDefaultTransactTimeoutMs = 6000;
constexpr uint32_t kPresetSettleMs = 200;
// Exchanges of this thread that went unanswered (timed out, or the ports would not open).
thread_local uint64_t t_unanswered = 0;
constexpr size_t kFrameCommandOffset = 4;  // F0 07 21 01 <command>

bool HasBuffers(const CSynth& synth) {
  return synth.m_pReceive != nullptr && synth.m_pOutHeader != nullptr &&
         synth.m_pInHeader != nullptr;
}

// Describes `data` in the out header and the receive buffer in the in header.
void PrepareHeaders(CSynth& synth, const uint8_t* data, uint32_t length) {
  *synth.m_pOutHeader = MidiHeader{};
  // The transport only reads the request through the header.
  synth.m_pOutHeader->data = const_cast<uint8_t*>(data);
  synth.m_pOutHeader->buffer_length = length;
  *synth.m_pInHeader = MidiHeader{};
  synth.m_pInHeader->data = synth.m_pReceive;
  synth.m_pInHeader->buffer_length = static_cast<uint32_t>(kTransferBufferSize);
}

// One hand-off to the transport; records how much of a reply landed in the receive buffer.
uint16_t Exchange(CSynth& synth, MidiHandle output, uint32_t length, uint16_t mode,
                  uint16_t timeout_ms, SysexTransaction* transaction) {
  if (synth.m_exchangeObserver) synth.m_exchangeObserver({output, length, mode, timeout_ms});
  synth.m_nReceived = 0;
  const uint16_t result =
      synth.app().transport().SENDRECVSYSEX(output, synth.m_pOutHeader, transaction, timeout_ms);
  synth.m_nReceived = std::min<uint32_t>(synth.m_pInHeader->bytes_recorded,
                                         static_cast<uint32_t>(kTransferBufferSize));
  if (result != 0 && transaction->status == 0) ++t_unanswered;
  return result;
}

}  // namespace

namespace {

// The descriptor of one exchange: the mode, the synth's input as it is now, its in header.
SysexTransaction MakeTransaction(const CSynth& synth, uint16_t mode) {
  SysexTransaction transaction;
  transaction.mode = mode;
  transaction.reserved = 0;
  transaction.input = synth.m_hMidiIn;
  transaction.in_header = synth.m_pInHeader;
  transaction.status = 0;
  return transaction;
}

// The request a check exchange sends after a timeout: a report that changes nothing,
// of another command than the request that timed out, so that neither reply can pass for
// the other.
std::array<uint8_t, 6> CheckRequest(uint8_t timed_out_command) {
  const uint8_t command =
      timed_out_command == kCommandReportVersion ? kCommandReportFreeMemory : kCommandReportVersion;
  return {0xF0, 0x07, 0x21, 0x01, command, 0xF7};
}

// After an exchange timed out with its reply still owed (it may come late, or never): a
// check request goes out and its reply is awaited. A synth answers in order, so once the
// check is answered every earlier reply has come or never will, and nothing is owed any
// more: a reply that was lost costs only its own exchange, not the next one that would
// take the same bytes. Its own headers and buffer, so the synth's receive buffer and
// reply count stay as the failed exchange left them. A check that is not answered in
// time leaves nothing owed (its late reply is a report that only the same report can
// take, and for that one it is as good an answer as its own) and marks the synth silent.
void CheckAfterTimeout(CSynth& synth, MidiHandle output, MidiHandle input, uint8_t command,
                       uint16_t timeout_ms) {
  SysexTransport& transport = synth.app().transport();
  if (synth.m_bSilent || input == 0 || !transport.OwesReplies(input)) return;
  std::array<uint8_t, 6> request = CheckRequest(command);
  std::array<uint8_t, 64> reply{};
  MidiHeader out;
  out.data = request.data();
  out.buffer_length = static_cast<uint32_t>(request.size());
  MidiHeader in;
  in.data = reply.data();
  in.buffer_length = static_cast<uint32_t>(reply.size());
  ReplyMatch match = ReplyMatchFor(request);
  match.owe_if_late = false;
  SysexTransaction transaction;
  transaction.mode = 1;
  transaction.input = input;
  transaction.in_header = &in;
  transaction.match = &match;
  synth.m_bSilent = transport.SENDRECVSYSEX(output, &out, &transaction, timeout_ms) != 0;
}

// Holds the synth's one exchange in flight for a scope, and hands the turn to the first
// caller in line when it ends.
class ExchangeTurn {
 public:
  explicit ExchangeTurn(CSynth& synth) : synth_(synth) { synth_.m_bExchanging = true; }
  ~ExchangeTurn() {
    synth_.m_bExchanging = false;
    synth_.WakeFirstInLine();
  }
  ExchangeTurn(const ExchangeTurn&) = delete;
  ExchangeTurn& operator=(const ExchangeTurn&) = delete;

 private:
  CSynth& synth_;
};

// A caller's place in the line for the synth's turn, while it waits. Only the first in
// line is ever woken: by the end of the exchange in flight, by the ports closing, or by
// the caller before it leaving the line.
class TurnTicket {
 public:
  explicit TurnTicket(CSynth& synth) : synth_(synth), ticket_(++synth.m_nExchangeTickets) {
    synth_.m_exchangeQueue.push_back({ticket_, &waker_});
  }
  ~TurnTicket() {
    const bool first = synth_.m_exchangeQueue.front().ticket == ticket_;
    std::erase_if(synth_.m_exchangeQueue,
                  [&](const CSynth::TurnWaiter& w) { return w.ticket == ticket_; });
    // The next one may go now (or find what made this one leave).
    if (first) synth_.WakeFirstInLine();
  }
  TurnTicket(const TurnTicket&) = delete;
  TurnTicket& operator=(const TurnTicket&) = delete;
  // The turn is free and this caller is the first in line for it.
  bool Up() const {
    return !synth_.m_bExchanging && synth_.m_exchangeQueue.front().ticket == ticket_;
  }
  TaskLock::Waker& waker() { return waker_; }

 private:
  CSynth& synth_;
  uint64_t ticket_;
  TaskLock::Waker waker_;
};

// How long one wait for the turn lasts before the synth's state is looked at again (the
// end of the exchange in flight wakes the wait at once).
constexpr uint32_t kTurnWaitMs = 1000;

// Waits in line (the library lock given up) until this caller may have the turn, the
// download stream opens or the ports close. True when the turn is this caller's: it is
// free and nobody waits before it.
bool WaitForTurn(CSynth& synth) {
  if (!synth.m_bExchanging && synth.m_exchangeQueue.empty()) return true;
  TurnTicket ticket(synth);
  const auto settled = [&] {
    return ticket.Up() || synth.m_bDownloadOpen || synth.m_hMidiOut == 0;
  };
  while (!settled()) synth.app().lock().WaitWhileReleased(settled, kTurnWaitMs, ticket.waker());
  return ticket.Up() && !synth.m_bDownloadOpen && synth.m_hMidiOut != 0;
}

}  // namespace

uint16_t Transact(CSynth& synth, const uint8_t* request, uint16_t length, uint16_t timeout_ms,
                  uint16_t mode) {
  synth.m_nReceived = 0;
  if (request == nullptr || length > kTransferBufferSize || !HasBuffers(synth)) return 0;
  if (timeout_ms == 0) timeout_ms = kDefaultTransactTimeoutMs;

  // A synth whose ports were closed (a halt, a close) is opened again first, so the
  // exchange names the input as it is now; and while another caller's exchange with this
  // synth waits for its reply, this one waits its turn. Both let other callers in, who
  // may use this synth's headers and transmit buffer meanwhile: the request is kept
  // aside and put back afterwards, and the headers and the reply's start are set up only
  // after it, with nothing in between that lets go.
  std::vector<uint8_t> kept;
  auto keep = [&] {
    if (kept.empty()) kept.assign(request, request + length);
  };
  for (;;) {
    if (synth.m_bDownloadOpen) return 0;  // it would land inside the download's raw bytes
    if (synth.m_hMidiOut == 0) {
      // Not in line meanwhile: a caller that the open lets in on this thread must not
      // wait for this one.
      keep();
      synth.OpenPorts();
      if (synth.m_hMidiOut == 0) {
        ++t_unanswered;
        return 0;
      }
      continue;
    }
    if (!synth.m_bExchanging && synth.m_exchangeQueue.empty()) break;
    keep();
    if (WaitForTurn(synth)) break;
  }
  // Only the synth's own buffer is shared with other callers.
  if (!kept.empty() && request == synth.m_pTransmit) {
    std::copy(kept.begin(), kept.end(), synth.m_pTransmit);
  }
  ExchangeTurn turn(synth);
  std::fill_n(synth.m_pReceive, 3, uint8_t{0});
  synth.m_nReceived = 0;
  PrepareHeaders(synth, request, length);

  // Only a reply to this very request is taken: the synth may still be answering one
  // that an earlier exchange gave up on.
  const ReplyMatch match = ReplyMatchFor(std::span<const uint8_t>(request, length));
  SysexTransaction transaction = MakeTransaction(synth, mode);
  transaction.match = &match;
  const MidiHandle output = synth.m_hMidiOut;
  const MidiHandle input = synth.m_hMidiIn;
  const uint16_t result = Exchange(synth, output, length, mode, timeout_ms, &transaction);
  if (result == 0) {
    if (mode == 1) synth.m_bSilent = false;
    return 1;
  }
  if (mode == 1 && length > kFrameCommandOffset && output == synth.m_hMidiOut &&
      input == synth.m_hMidiIn) {
    CheckAfterTimeout(synth, output, input, request[kFrameCommandOffset], timeout_ms);
  }
  return transaction.status;
}

uint64_t UnansweredExchanges() { return t_unanswered; }

uint16_t SendStreamBytes(CSynth& synth, const uint8_t* data, uint32_t length) {
  if (data == nullptr || length > kTransferBufferSize || !HasBuffers(synth)) return 0;
  if (synth.m_hMidiOut == 0) return 0;
  PrepareHeaders(synth, data, length);
  SysexTransaction transaction = MakeTransaction(synth, 0);
  const uint16_t result = Exchange(synth, synth.m_hMidiOut, length, 0, 0, &transaction);
  return result == 0 ? 1 : transaction.status;
}

uint16_t SendCanned(CSynth& synth, const uint8_t* data, uint32_t length, uint16_t mode,
                    uint16_t timeout_ms) {
  if (synth.m_hDaughterOut == 0 || data == nullptr || !HasBuffers(synth)) return 0;
  PrepareHeaders(synth, data, length);
  SysexTransaction transaction = MakeTransaction(synth, mode);
  return Exchange(synth, synth.m_hDaughterOut, length, mode, timeout_ms, &transaction) == 0 ? 1 : 0;
}

namespace {

void SendCannedPart(CSynth& synth, uint16_t id, uint32_t at_most) {
  const std::span<const uint8_t> block = FindSysexString(id);
  if (block.empty()) return;
  const uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(block.size()), at_most);
  SendCanned(synth, block.data(), length, 0, 0);
}

}  // namespace

void SendPresetBlock(uint16_t resource_id, CSynth& synth) {
  SendCannedPart(synth, kSysexLeadIn, kSysexLeadLength);
  SendCannedPart(synth, resource_id, kSysexPresetLength);
  synth.app().YieldingWait(kPresetSettleMs);
  SendCannedPart(synth, kSysexLeadOut, kSysexLeadLength);
}

}  // namespace sorcom
