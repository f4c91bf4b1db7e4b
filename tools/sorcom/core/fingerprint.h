// A cheap fingerprint of every synth bank, the scratch bank and the synths' controls, read
// from the library's names lists and flags (no exchange with a synth), that changes when
// any program changes them.
#pragma once

#include <cstdint>

namespace sorcom_tool::core {

uint64_t BankFingerprint();

}  // namespace sorcom_tool::core
