// The synth scan and the connection work that spans every synth.
//
// FindSynths walks the MIDI output devices, constructs a CSynth for every candidate
// (a main synth output not listed under "Ignore Drivers", or a port of an outdated
// driver, which fails its open), and registers each one that opened both its main output
// and its input, up to the registry's four; a further matching synth is destroyed again
// (its ports closed) and listed nowhere. With "Diagnostics" on, the findings go to
// SORDIAGS.TXT. The scan freezes a virtual device set and sets the initialised flag as it
// starts, so a caller that gets in during one of its prompts does not scan again.
//
// InitializeLibrary is SORCOMINITIALIZE: the scan when it has not run, then the reboot
// clean-up. HaltAllProcesses is SORCOMHALTALLPROCESSES. All run with the library lock held.
#pragma once

#include <cstdint>

namespace sorcom {

class CSorcomApp;
class CSynth;

void FindSynths(CSorcomApp& app);

// 0 when no reboot clean-up was due; otherwise nonzero when its last settings write
// succeeded.
int16_t InitializeLibrary(CSorcomApp& app);

// With one client or none: returns the usage count and does nothing else. Otherwise sets
// the halt request, closes every synth's ports and an open audition input, returns 0. A
// synth whose sample-download stream is open keeps its ports until that stream has
// ended (CSynth::ClosePorts).
int16_t HaltAllProcesses(CSorcomApp& app);

// The registry's deleter for synths.
void DestroySynth(CSynth* synth);

}  // namespace sorcom
