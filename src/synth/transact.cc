// See transact.h. The headers and the receive buffer are the synth's own, made once; an
// exchange only fills them in. The transport may release the library lock while it
// waits for a reply.
#include "synth/transact.h"

#include <algorithm>
#include <span>
#include <vector>

#include "frame/app.h"
#include "resources/sysex_strings.h"
#include "synth/reply_match.h"
#include "synth/synth.h"
#include "transport/sysex_transport.h"

namespace sorcom {
namespace {

constexpr uint16_t kDefaultTransactTimeoutMs = 6000;

thread_local uint64_t t_unanswered = 0;
constexpr uint32_t kPresetSettleMs = 200;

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

}  // namespace

uint16_t Transact(CSynth& synth, const uint8_t* request, uint16_t length, uint16_t timeout_ms,
                  uint16_t mode) {
  synth.m_nReceived = 0;
  if (request == nullptr || length > kTransferBufferSize || !HasBuffers(synth)) return 0;
  if (synth.m_bDownloadOpen) return 0;  // it would land inside the download's raw bytes
  if (timeout_ms == 0) timeout_ms = kDefaultTransactTimeoutMs;

  // A synth whose ports were closed (a halt, a close) is opened again first, so the
  // exchange names the input as it is now. The open may show a message, which lets other
  // callers in, and they may use this synth's headers and transmit buffer meanwhile: the
  // request is kept aside and put back afterwards, and the headers and the reply's start
  // are set up only after it, with nothing in between that lets go.
  if (synth.m_hMidiOut == 0) {
    const std::vector<uint8_t> kept(request, request + length);
    synth.OpenPorts();
    // Only the synth's own buffer is shared with other callers.
    if (request == synth.m_pTransmit) std::copy(kept.begin(), kept.end(), synth.m_pTransmit);
  }
  std::fill_n(synth.m_pReceive, 3, uint8_t{0});
  synth.m_nReceived = 0;
  if (synth.m_hMidiOut == 0) {
    ++t_unanswered;
    return 0;
  }
  PrepareHeaders(synth, request, length);

  // Only a reply to this very request is taken: the synth may still be answering one
  // that an earlier exchange gave up on.
  const ReplyMatch match = ReplyMatchFor(std::span<const uint8_t>(request, length));
  SysexTransaction transaction = MakeTransaction(synth, mode);
  transaction.match = &match;
  const uint16_t result = Exchange(synth, synth.m_hMidiOut, length, mode, timeout_ms, &transaction);
  return result == 0 ? 1 : transaction.status;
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
