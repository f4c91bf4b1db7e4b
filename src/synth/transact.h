// The SysEx transaction of one synth and the canned-block senders built on it.
//
// Transact sends one request from the synth's transmit buffer and, depending on the
// mode, waits for its reply in the receive buffer; the reply's byte count lands in
// CSynth::m_nReceived. Only a reply that answers this request is taken (its command byte,
// and the item it names, match: synth/reply_match.h); others are dropped as stray. A request longer
// than the transmit buffer is refused without sending (outcome 0), and so is any request while the
// synth's download stream is open. A closed synth is reopened first; the request in the transmit
// buffer is kept across the reopen (which may let other callers in and have them build their own
// requests there) and put back before it is sent. SendCanned sends a block of complete messages as
// a whole; SendPresetBlock sends one canned block to the synth's daughterboard port framed by the
// lead-in and lead-out.
#pragma once

#include <cstdint>

namespace sorcom {

class CSynth;

// Returns the outcome: 1 when the transport completed the exchange, otherwise the
// status the transport left in the descriptor (0 = no answer). A timeout of 0 means
// 6000 ms. Mode 1: the caller reads the reply; mode 0: only the outcome counts.
uint16_t Transact(CSynth& synth, const uint8_t* request, uint16_t length, uint16_t timeout_ms,
                  uint16_t mode);

// One transmission of a sample download on the main output, without a reply and without
// reopening a closed synth: the only sender allowed while CSynth::m_bDownloadOpen is set
// (Transact refuses then). Outcome as Transact's; 0 for a closed output.
uint16_t SendStreamBytes(CSynth& synth, const uint8_t* data, uint32_t length);

// Sends `length` bytes on the daughterboard output with the timeout as given (no
// default applied); 1 on success, 0 on failure or without a daughterboard port.
uint16_t SendCanned(CSynth& synth, const uint8_t* data, uint32_t length, uint16_t mode,
                    uint16_t timeout_ms);

// Sends canned block `resource_id` to the synth's daughterboard output.
void SendPresetBlock(uint16_t resource_id, CSynth& synth);

// How many exchanges made on the calling thread so far went unanswered: handed to the
// transport and failed (no reply within the timeout, the bytes not delivered) or not sent
// because the synth's ports would not open. A caller compares the count before and after
// its calls to tell a silent synth from one that answered zeros; it counts per thread, so
// other programs' exchanges (each served on a thread of its own) never show in it.
uint64_t UnansweredExchanges();

}  // namespace sorcom
