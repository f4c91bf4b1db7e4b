// The process-wide record of protocol violations: every violation an emulated synth sees
// is also entered here under the synth's serial number, until the synth's owner claims it
// (a test that sent bad bytes on purpose) or a harness takes what is left unclaimed, so
// that a test after which any synth saw a violation it did not expect can be failed even
// when the synth is already gone. Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorcom_emu {

// A serial number for a new synth (never reused in this process).
uint64_t NewSynthSerial();

void RecordViolation(uint64_t synth, const std::string& text);
// The synth's violations so far are expected: drop them from the record.
void ClaimViolations(uint64_t synth);
// Every unclaimed violation, in order, each as "synth N: text"; the record is empty after.
std::vector<std::string> TakeUnclaimedViolations();

}  // namespace sorcom_emu
