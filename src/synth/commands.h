// The synth's command set: every SysEx request the library exchanges with a synth about
// its items and memory, wrapped in one operation each.
//
// Requests are built in the synth's transmit buffer as F0 07 21 01 <command> <packed
// record> F7, the record packed straight into the buffer at byte 5; replies are unpacked
// from byte 5 of the receive buffer. A reply counts only as far as it actually arrived
// (CSynth::m_nReceived, never past the receive buffer) and as far as its data bytes are
// 7-bit: a reply that does not carry all the data a request asks for is a failed
// exchange. Timeouts are the synth's reply timeout, or 0 (the transaction's 6000 ms) for
// the deletes; the pause after reports, puts and aliases is a yielding wait of the
// "Patch Delay" setting, sign-extended.
//
// Results inside the library: -1 means none (no item, no number), -2 a failed exchange;
// the put, alias and delete operations hand back the transaction outcome (nonzero =
// success). A record too long for the transmit buffer is refused without sending.
// Every operation runs with the library lock held.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sorcom {

class CSynth;

inline constexpr int32_t kCommandNone = -1;
inline constexpr int32_t kCommandFailed = -2;

// Command bytes.
enum : uint8_t {
  kCommandQueryItem = 1,
  kCommandGetItem = 2,
  kCommandPutItem = 3,
  kCommandDeleteItem = 4,
  kCommandDownloadHeader = 5,
  kCommandPutAlias = 6,
  kCommandDeleteSample = 7,
  kCommandReportVersion = 10,
  kCommandReportConfiguration = 11,
  kCommandReportFreeMemory = 12,
  kCommandClearMemory = 13,
};

inline constexpr size_t kFrameHeaderSize = 5;  // F0 07 21 01 <command>
inline constexpr size_t kItemHeaderReplySize = 22;
inline constexpr size_t kVersionSize = 6;

// A first configuration value above this marks a synth with room for 1024 sample headers.
inline constexpr uint32_t kLargeConfigurationThreshold = 100000;

// Packed size of n data bytes: n + ceil(n / 7).
constexpr uint32_t PackedSize(uint32_t n) { return n + (n + 6) / 7; }

// --- The frame.

// Selector sizes of the query (28 program, 24 keymap, 46 sample header) and of the get
// (28 program, 532 keymap, 46 sample header); any other kind takes the 22 bytes of an
// item header.
uint16_t QuerySelectorSize(uint8_t kind);
uint16_t GetSelectorSize(uint8_t kind);

// Builds F0 07 21 01 <command>, the `length` record bytes packed, and (when `terminated`)
// F7 in the synth's transmit buffer. Returns the message length, or 0 (nothing written)
// when the message would not fit the buffer.
uint16_t BuildFrame(CSynth& synth, uint8_t command, const uint8_t* record, uint32_t length,
                    bool terminated = true);

// Builds the frame of a zero-filled item selector of `size` bytes (kind at byte 0, number
// at bytes 2-3); returns the message length.
uint16_t BuildSelectorFrame(CSynth& synth, uint8_t command, uint8_t kind, uint16_t number,
                            uint16_t size);

// Unpacks up to `n` bytes of the last reply into `out`: only the packed bytes that the
// reply holds (from byte 5, as far as it arrived and as far as its bytes are 7-bit).
// True when all `n` bytes were there.
bool UnpackReply(const CSynth& synth, uint8_t* out, uint32_t n);

// --- Items.

// Block size (data length + 22) of the synth's item; -1 when it holds none, -2 when the
// exchange failed.
int32_t QueryItem(CSynth& synth, uint8_t kind, uint16_t number);

// As QueryItem, and hands back the synth's 22-byte reply header (kind, data length and
// name as the synth answered) when the exchange succeeded; `header` is left as it was
// after a failed exchange.
int32_t QueryItemHeader(CSynth& synth, uint8_t kind, uint16_t number,
                        std::span<uint8_t, kItemHeaderReplySize> header);

// Sends the kind and number of the caller's 22-byte item header as a 22-byte selector
// (the rest of it zero) and overwrites the header with the synth's reply header; result
// as QueryItem. A failed exchange leaves the header as it was.
int32_t QueryHeader(CSynth& synth, std::span<uint8_t, kItemHeaderReplySize> header);

// Fetches the item's record, `length` bytes, into `buffer`. -1 for a null buffer (nothing
// sent); -2 when the exchange failed or the reply held fewer bytes (then only what it held
// is unpacked); 0 when the whole record was unpacked.
int32_t GetItem(CSynth& synth, uint8_t kind, uint16_t number, uint8_t* buffer, uint32_t length);

// True when the synth holds, under `number` and of the record's kind (1, 2 or 3), an item
// whose first `length` bytes equal the record's, apart from the reserved byte and the item
// number. Any other kind, and a failed exchange, count as different.
bool IsSameInSynth(CSynth& synth, const uint8_t* record, uint32_t length, uint16_t number);

// Stores the record in the synth under its own kind and number: 1 without sending when
// the synth already holds the same item; otherwise pause, put, pause and the outcome.
// Sends exactly the record's data length + 22 bytes. 0 without sending for a record
// shorter than an item header or than its data length + 22, or too long for the
// transmit buffer.
uint16_t PutItem(CSynth& synth, const uint8_t* record, uint32_t length);

uint16_t DeleteItem(CSynth& synth, uint8_t kind, uint16_t number);

// Sends the alias and target numbers (bytes 2-5) of a 6-byte alias record; pause after.
// 0 without sending for a shorter record.
uint16_t PutAlias(CSynth& synth, const uint8_t* alias_record, size_t size);

uint16_t DeleteSample(CSynth& synth, uint16_t number);
void DeleteSampleAndHeader(CSynth& synth, uint16_t number);

// --- Reports (each followed by the pause).

// Fills m_version (zeros when the synth does not answer) and returns a copy.
std::array<uint8_t, kVersionSize> ReportVersion(CSynth& synth);

struct ReportPair {
  uint32_t first = 0;
  uint32_t second = 0;
};
// Two values (0 and 0 when the synth does not answer).
ReportPair ReportConfiguration(CSynth& synth);
// Free patch memory and free sample memory in bytes (0 and 0 when it does not answer).
ReportPair ReportFreeMemory(CSynth& synth);

// The configuration report as clients receive it: a first value above 100000 raises the
// library's sample-header limit to 1024 for good.
ReportPair ReportConfigurationAndLimit(CSynth& synth);

// --- Free numbers.

// The first sample-header number from 330 up, below the sample-header limit, that the
// synth reports empty; -1 when there is none. A failed query counts as occupied.
int16_t FindUnusedSampleHeaderNumber(CSynth& synth);
// The same for keymaps, 130 to 511.
int16_t FindUnusedKeymapNumber(CSynth& synth);

}  // namespace sorcom
