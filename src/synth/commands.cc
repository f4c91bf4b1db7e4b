// See commands.h.
#include "synth/commands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "bank/alias_record.h"
#include "bank/item_record.h"
#include "base/coding.h"
#include "frame/app.h"
#include "synth/pack7.h"
#include "synth/synth.h"
#include "synth/transact.h"

namespace sorcom {

namespace {

constexpr uint8_t kFrameStart[] = {0xF0, 0x07, 0x21, 0x01};
constexpr uint8_t kSysexEnd = 0xF7;
constexpr uint16_t kDefaultTimeout = 0;  // the transaction's own default
constexpr uint16_t kModeOutcome = 0;
constexpr uint16_t kModeReply = 1;

constexpr uint8_t kKindKeymap = kItemKindKeymap;
constexpr uint8_t kKindSampleHeader = kItemKindSampleHeader;
constexpr uint8_t kKindProgram = kItemKindProgram;

constexpr uint16_t kHeaderSelector = static_cast<uint16_t>(kItemHeaderSize);
constexpr uint16_t kProgramSelector = 28;
constexpr uint16_t kKeymapQuerySelector = 24;
constexpr uint16_t kKeymapGetSelector = 532;
constexpr uint16_t kSampleHeaderSelector = 46;
constexpr uint16_t kKeymapFinderSelector = 28;
constexpr uint16_t kLargestSelector = kKeymapGetSelector;

constexpr size_t kReportSize = 8;

constexpr uint16_t kFirstFreeKeymap = 130;
constexpr uint16_t kKeymapCount = 512;
constexpr uint16_t kFirstFreeSampleHeader = 330;

// The largest record one message can carry: F0 07 21 01 <command>, the packed record, F7
// within the 4100 bytes of a transfer buffer.
constexpr uint32_t kMaxFrameRecord = 3582;
static_assert(kFrameHeaderSize + PackedSize(kMaxFrameRecord) + 1 <= kTransferBufferSize);
static_assert(kFrameHeaderSize + PackedSize(kMaxFrameRecord + 1) + 1 > kTransferBufferSize);

bool IsItemKind(uint8_t kind) {
  return kind == kKindKeymap || kind == kKindSampleHeader || kind == kKindProgram;
}

// The pause between messages: the "Patch Delay" setting, sign-extended as the wait's
// 32-bit argument.
void Pause(CSynth& synth) {
  const int32_t delay = synth.app().values.patch_delay;
  synth.app().YieldingWait(static_cast<uint32_t>(delay));
}

uint16_t Send(CSynth& synth, uint16_t length, uint16_t timeout_ms, uint16_t mode) {
  if (length == 0) return 0;
  return Transact(synth, synth.m_pTransmit, length, timeout_ms, mode);
}

// Packed data bytes of the last reply: from byte 5, as far as the reply arrived, up to
// its first byte with the high bit set (its F7, or the start of garbage).
uint32_t ReplyPackedBytes(const CSynth& synth) {
  if (synth.m_pReceive == nullptr) return 0;
  const uint32_t received = std::min<uint32_t>(synth.m_nReceived, kTransferBufferSize);
  uint32_t end = static_cast<uint32_t>(kFrameHeaderSize);
  while (end < received && synth.m_pReceive[end] < 0x80) ++end;
  return end > kFrameHeaderSize ? end - static_cast<uint32_t>(kFrameHeaderSize) : 0;
}

int32_t HeaderResult(const uint8_t* header) {
  if (header[0] == 0) return kCommandNone;
  return static_cast<int32_t>(DecodeFixed16(header + 4) + kItemHeaderSize);
}

// A report without request data: send, unpack 8 bytes when the whole reply came, pause.
ReportPair Report(CSynth& synth, uint8_t command) {
  uint8_t bytes[kReportSize] = {};
  const uint16_t length = BuildFrame(synth, command, nullptr, 0);
  if (Send(synth, length, synth.m_nTimeout, kModeReply) != 0) {
    uint8_t reply[kReportSize] = {};
    if (UnpackReply(synth, reply, kReportSize)) std::memcpy(bytes, reply, kReportSize);
  }
  Pause(synth);
  return ReportPair{DecodeFixed32(bytes), DecodeFixed32(bytes + 4)};
}

// Queries numbers first..end-1 of a kind with the given selector size; the first one
// the synth reports empty, or -1.
int16_t FindUnusedNumber(CSynth& synth, uint8_t kind, uint16_t selector, uint16_t first,
                         uint16_t end) {
  for (uint32_t n = first; n < end; ++n) {
    const uint16_t length =
        BuildSelectorFrame(synth, kCommandQueryItem, kind, static_cast<uint16_t>(n), selector);
    if (Send(synth, length, synth.m_nTimeout, kModeReply) == 0) continue;  // occupied
    uint8_t header[kItemHeaderSize] = {};
    if (UnpackReply(synth, header, kItemHeaderSize) && header[0] == 0) {
      return static_cast<int16_t>(n);
    }
  }
  return static_cast<int16_t>(kCommandNone);
}

}  // namespace

uint16_t QuerySelectorSize(uint8_t kind) {
  switch (kind) {
    case kKindProgram:
      return kProgramSelector;
    case kKindKeymap:
      return kKeymapQuerySelector;
    case kKindSampleHeader:
      return kSampleHeaderSelector;
    default:
      return kHeaderSelector;
  }
}

uint16_t GetSelectorSize(uint8_t kind) {
  switch (kind) {
    case kKindProgram:
      return kProgramSelector;
    case kKindKeymap:
      return kKeymapGetSelector;
    case kKindSampleHeader:
      return kSampleHeaderSelector;
    default:
      return kHeaderSelector;
  }
}

uint16_t BuildFrame(CSynth& synth, uint8_t command, const uint8_t* record, uint32_t length,
                    bool terminated) {
  if (synth.m_pTransmit == nullptr || (record == nullptr && length != 0)) return 0;
  if (length > kMaxFrameRecord) return 0;
  const uint32_t total = kFrameHeaderSize + PackedSize(length) + (terminated ? 1 : 0);
  if (total > kTransferBufferSize) return 0;
  uint8_t* frame = synth.m_pTransmit;
  std::memcpy(frame, kFrameStart, sizeof kFrameStart);
  frame[4] = command;
  const uint16_t packed =
      length == 0 ? 0 : Pack7(record, frame + kFrameHeaderSize, static_cast<uint16_t>(length));
  if (terminated) frame[kFrameHeaderSize + packed] = kSysexEnd;
  return static_cast<uint16_t>(kFrameHeaderSize + packed + (terminated ? 1 : 0));
}

uint16_t BuildSelectorFrame(CSynth& synth, uint8_t command, uint8_t kind, uint16_t number,
                            uint16_t size) {
  uint8_t selector[kLargestSelector] = {};
  size = std::min(size, kLargestSelector);
  if (size >= 4) {
    selector[0] = kind;
    EncodeFixed16(selector + 2, number);
  }
  return BuildFrame(synth, command, selector, size);
}

bool UnpackReply(const CSynth& synth, uint8_t* out, uint32_t n) {
  if (out == nullptr) return false;
  const uint32_t needed = PackedSize(n);
  const uint32_t available = std::min(ReplyPackedBytes(synth), needed);
  // Only whole data bytes: p packed bytes carry floor(7p / 8) of them.
  const uint32_t count = std::min(n, available * 7 / 8);
  if (count > 0) {
    Unpack7(synth.m_pReceive + kFrameHeaderSize, out, static_cast<uint16_t>(available),
            static_cast<uint16_t>(count));
  }
  return available >= needed;
}

int32_t QueryItem(CSynth& synth, uint8_t kind, uint16_t number) {
  std::array<uint8_t, kItemHeaderReplySize> header{};
  return QueryItemHeader(synth, kind, number, header);
}

namespace {

// The query with a selector of `selector` bytes; the reply header lands in `header` only
// when the exchange succeeded.
int32_t Query(CSynth& synth, uint8_t kind, uint16_t number, uint16_t selector,
              std::span<uint8_t, kItemHeaderReplySize> header) {
  const uint16_t length = BuildSelectorFrame(synth, kCommandQueryItem, kind, number, selector);
  if (Send(synth, length, synth.m_nTimeout, kModeReply) == 0) return kCommandFailed;
  uint8_t reply[kItemHeaderSize] = {};
  if (!UnpackReply(synth, reply, kItemHeaderSize)) return kCommandFailed;
  std::memcpy(header.data(), reply, kItemHeaderSize);
  return HeaderResult(reply);
}

}  // namespace

int32_t QueryItemHeader(CSynth& synth, uint8_t kind, uint16_t number,
                        std::span<uint8_t, kItemHeaderReplySize> header) {
  return Query(synth, kind, number, QuerySelectorSize(kind), header);
}

int32_t QueryHeader(CSynth& synth, std::span<uint8_t, kItemHeaderReplySize> header) {
  // Only the kind and the number go out: whatever else the caller's header holds (a name,
  // a data length) would be nonzero padding in the selector.
  return Query(synth, header[0], DecodeFixed16(header.data() + 2), kHeaderSelector, header);
}

int32_t GetItem(CSynth& synth, uint8_t kind, uint16_t number, uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr) return kCommandNone;
  const uint16_t message =
      BuildSelectorFrame(synth, kCommandGetItem, kind, number, GetSelectorSize(kind));
  if (synth.m_pReceive != nullptr) std::memset(synth.m_pReceive, 0, kTransferBufferSize);
  if (Send(synth, message, synth.m_nTimeout, kModeReply) == 0) return kCommandFailed;
  return UnpackReply(synth, buffer, length) ? 0 : kCommandFailed;
}

bool IsSameInSynth(CSynth& synth, const uint8_t* record, uint32_t length, uint16_t number) {
  if (record == nullptr || length == 0) return false;
  const uint8_t kind = record[0];
  if (!IsItemKind(kind)) return false;
  // The receive buffer cannot carry a longer record after the reply's frame header.
  if (PackedSize(length) > kTransferBufferSize - kFrameHeaderSize) return false;
  std::vector<uint8_t> work(length);
  if (GetItem(synth, kind, number, work.data(), length) != 0) return false;
  // The item number never makes a difference, nor does the reserved byte (1).
  if (length >= 4) {
    work[2] = record[2];
    work[3] = record[3];
  }
  for (uint32_t i = 0; i < length; ++i) {
    if (i == 1) continue;
    if (work[i] != record[i]) return false;
  }
  return true;
}

uint16_t PutItem(CSynth& synth, const uint8_t* record, uint32_t length) {
  if (record == nullptr || length < kItemHeaderSize) return 0;
  // The record is its header and data length bytes of data: a block shorter than that is
  // refused, and bytes past it are not sent (the synth takes the data length as the size).
  const uint32_t record_size = DecodeFixed16(record + 4) + static_cast<uint32_t>(kItemHeaderSize);
  if (record_size > length) return 0;
  length = record_size;
  if (length > kMaxFrameRecord) return 0;
  const uint16_t own_number = DecodeFixed16(record + 2);
  if (IsSameInSynth(synth, record, length, own_number)) return 1;
  Pause(synth);
  const uint16_t message = BuildFrame(synth, kCommandPutItem, record, length);
  const uint16_t outcome = Send(synth, message, synth.m_nTimeout, kModeOutcome);
  Pause(synth);
  return outcome;
}

uint16_t DeleteItem(CSynth& synth, uint8_t kind, uint16_t number) {
  const uint16_t message =
      BuildSelectorFrame(synth, kCommandDeleteItem, kind, number, kHeaderSelector);
  return Send(synth, message, kDefaultTimeout, kModeOutcome);
}

uint16_t PutAlias(CSynth& synth, const uint8_t* alias_record, size_t size) {
  if (alias_record == nullptr || size < kAliasRecordSize) return 0;
  const uint16_t message = BuildFrame(synth, kCommandPutAlias, alias_record + 2, 4);
  const uint16_t outcome = Send(synth, message, synth.m_nTimeout, kModeOutcome);
  Pause(synth);
  return outcome;
}

uint16_t DeleteSample(CSynth& synth, uint16_t number) {
  uint8_t request[2];
  EncodeFixed16(request, number);
  const uint16_t message = BuildFrame(synth, kCommandDeleteSample, request, sizeof request);
  return Send(synth, message, kDefaultTimeout, kModeOutcome);
}

void DeleteSampleAndHeader(CSynth& synth, uint16_t number) {
  DeleteSample(synth, number);
  DeleteItem(synth, kKindSampleHeader, number);
}

std::array<uint8_t, kVersionSize> ReportVersion(CSynth& synth) {
  synth.m_version.fill(0);
  std::array<uint8_t, kVersionSize> version{};
  const uint16_t message = BuildFrame(synth, kCommandReportVersion, nullptr, 0);
  if (Send(synth, message, synth.m_nTimeout, kModeReply) != 0) {
    std::array<uint8_t, kVersionSize> reply{};
    if (UnpackReply(synth, reply.data(), kVersionSize)) version = reply;
  }
  synth.m_version = version;
  // The pause lets other clients in, and one may report this synth's version meanwhile:
  // the caller gets the answer to its own request, not m_version as it is afterwards.
  Pause(synth);
  return version;
}

ReportPair ReportConfiguration(CSynth& synth) { return Report(synth, kCommandReportConfiguration); }

ReportPair ReportFreeMemory(CSynth& synth) { return Report(synth, kCommandReportFreeMemory); }

ReportPair ReportConfigurationAndLimit(CSynth& synth) {
  const ReportPair report = ReportConfiguration(synth);
  if (report.first > kLargeConfigurationThreshold) synth.app().values.RaiseSampleHeaderLimit();
  return report;
}

int16_t FindUnusedSampleHeaderNumber(CSynth& synth) {
  return FindUnusedNumber(synth, kKindSampleHeader, kSampleHeaderSelector, kFirstFreeSampleHeader,
                          synth.app().values.sample_header_limit);
}

int16_t FindUnusedKeymapNumber(CSynth& synth) {
  return FindUnusedNumber(synth, kKindKeymap, kKeymapFinderSelector, kFirstFreeKeymap,
                          kKeymapCount);
}

}  // namespace sorcom
