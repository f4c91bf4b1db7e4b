// Bringing a synth bank in line with its synth, slot by slot: programs 0-511 (kind 3),
// keymaps 0-511 (kind 1), then sample headers 0 to the sample-header limit - 1 (kind 2).
// Aliases and sample records are left alone.
//
// ReadBankFromSynth, the full read: every slot's item header is asked for and every item
// the synth has is fetched whole and replaces the slot's record.
// SyncBankWithSynth, the check after a quick load: an item is fetched only when the size
// or the 16 name bytes of the synth's item header differ from the slot's record.
//
// In both, a slot is emptied only when the synth answers that it holds no such item; a
// failed exchange leaves the slot as it was, and so does a failed get: a record replaces
// the old one only once it has arrived whole. A reply whose size is above 32767, or a
// fetched record whose kind or size disagrees with what was asked and answered, counts as
// a failed exchange.
//
// Both show the wait cursor, send the phase's status text ("Getting programs from %1..."
// and so on, %1 = the synth's name with the percentage) and a progress notification
// every 30 slots and at each change of phase, and 100 % at the end. After every slot they
// check the halt request and let the client handle its window messages; another client
// may call in there, so the synth and its bank are looked up again after every yield and
// no record pointer is kept across one. A halt ends the operation after the slot in hand
// (the full read also checks before the first slot; the check returns at once when a
// halt is pending), without the 100 % notification. A synth that leaves ten requests in a
// row unanswered has stopped answering: the operation ends there, without the 100 %
// notification, and every slot from the first of those requests on is emptied, since
// the bank can no longer tell what the synth holds there (an unanswered request now and
// then leaves its slot as it was). Both answer 1. They run with the library lock held.
#pragma once

#include <cstdint>

namespace sorcom {

class CSorcomApp;

int16_t ReadBankFromSynth(CSorcomApp& app, int16_t synthIndex);
int16_t SyncBankWithSynth(CSorcomApp& app, int16_t synthIndex);

}  // namespace sorcom
