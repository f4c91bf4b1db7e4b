// A 64-bit fingerprint of what a bank file keeps of a bank: its programs, keymaps and
// sample headers with their slots, its alias and sample records in order, and its
// description. Two banks with the same fingerprint write the same bank file (as far as a
// 64-bit hash tells), so a bank read back from a kept file has the fingerprint of the
// bank that was kept.
#pragma once

#include <cstdint>

namespace sorcom {
class CBank;
}

namespace sorcom::service {

uint64_t BankFingerprint(const CBank& bank);

}  // namespace sorcom::service
