// One program of a scratch bank into a synth, with everything it plays that the synth does
// not already hold in the same form: the keymaps of its layers, the sample headers they
// play, alias records and the sample data behind the headers (downloaded from the sample
// files). Items whose numbers are taken in the synth bank by different items go to free
// numbers from the synth, and the copies of the program and keymaps follow; the scratch
// bank and the caller's record are never changed.
//
// The walk works on a snapshot of the scratch bank, so another client's edits during the
// downloads cannot change it midway. The synth bank takes a header, keymap, alias or
// program only once the synth has accepted it; an old program leaves the synth bank only
// when the new one was accepted.
//
// Results: 0; 5 no free sample-header or keymap number in the synth; 13 a program number
// outside 0-511; 135 a null record; 138 a record shorter than its header or its data
// length + 22 (nothing sent), or an item the synth did not accept; 139 the free patch
// memory is not above what must be sent; 140 a sample download failed (the program is
// still sent). A halt before or during any download ends the walk with 0 and the program
// is not sent.
//
// Sameness: a header is reused only when the synth bank holds it with the same alias
// shape (bank.h, IsSameSampleHeaderAt), so a transfer never makes a plain header an
// alias, an alias of itself, or retargets an alias other programs play. A keymap copy is
// reused wherever the synth already holds it identically, under its own number or another.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sorcom {

class CBank;
class CSynth;

// Holds the busy flag (without waiting first) for the whole transfer; the dirty writer
// runs whenever anything was stored in the synth bank.
int16_t TransferProgramToSynth(CSynth& synth, const CBank& scratch, int16_t program,
                               const uint8_t* record, size_t length);

// What the walk will send, summed in 32 bits: the sizes of the headers (alias targets
// included) the synth bank has no same header for, counted at each reference; and the
// sizes of the keymap copies, as renumbered, that the synth holds nowhere identically (a
// copy that a moving header changes always counts). One or more exchanges per keymap.
uint32_t CountMissingSampleHeaders(CSynth& synth, const uint8_t* program, size_t size,
                                   const CBank& scratch);
uint32_t CountMissingKeymaps(CSynth& synth, const uint8_t* program, size_t size,
                             const CBank& scratch);

}  // namespace sorcom
