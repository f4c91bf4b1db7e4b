// A whole scratch bank into a synth: the synth is reset, its synth bank becomes a copy of
// the scratch bank, and the bank is sent to the synth. The synth then counts as changed
// (change count 1) and sorcom.ini names the scratch bank's file as its last loaded bank,
// whatever the send answered.
#pragma once

#include <cstdint>

namespace sorcom {

class CBank;
class CSynth;

// The bank send's result: 0, 140 (a sample's data could not be sent) or its early-end
// result. The caller holds the busy flag.
int16_t CopyScratchBankToSynth(CSynth& synth, const CBank& scratch);

}  // namespace sorcom
