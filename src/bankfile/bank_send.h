// SendBankToSynth: makes a synth hold what its synth bank holds. In this order: for each
// sample-header slot below the sample-header limit, the sample data of its WAV file (if
// it has one and the file is found, see below) and the header; then every alias whose
// number and target both lie below the limit; then the keymaps; then the programs. Items
// go with the store-item request, which skips an item the synth already holds unchanged.
//
// A sample's file: for a bank of version 256 and below, the name of its header
// (WaveNameFromSampleHeader); for later versions, the file of its sample record, except
// for a header whose number is an alias (the synth plays the target's data). The file is
// found with LocateSampleFile over a search list that starts with the bank file's
// directory and grows with every record's and every chosen substitute's directory. A
// record whose file was found under another path is rewritten with that path (refused,
// and left as it was, when it would exceed 65535 bytes). The sample header and record
// then take the format of the file actually sent.
//
// Notifications: "Loading samples to %1...", "Loading keymaps to %1..." and "Loading
// programs to %1..." (the synth's name and the percentage of slots visited) with a
// progress notification every 30 slots and after every downloaded sample, the update-RAM
// notification and the "Patch Delay" wait after every downloaded sample and every 30
// slots (not at slot 0), and 100 % at the end. The halt request is looked at after every
// located file and every slot; the client's messages are pumped after every slot. No
// record is held across a yield: each slot is looked up again after every exchange,
// prompt or pump.
//
// Result: 0; 140 when at least one sample's data could not be sent (its file did not
// open or its download failed); 138 when the synth refused a header, keymap or program,
// which ends the send at once; a halt ends it with 0, sets *halted (when given) and leaves
// the synth bank holding what the synth holds: the slots the send had not reached yet take
// what `underneath` holds there (what the synth held before the send, such as the default
// bank a reset leaves, whose items the synth keeps in ROM), or are emptied; sample records
// and aliases follow their headers.
#pragma once

#include <cstdint>

#include "base/result_codes.h"

namespace sorcom {

class CBank;
class CSynth;

int16_t SendBankToSynth(CSynth& synth, bool* halted = nullptr, const CBank* underneath = nullptr);

}  // namespace sorcom
