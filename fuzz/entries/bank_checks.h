// What holds for any bank, however it was filled: each table's count is its occupied
// slots, every block is there and its record views stay inside it; every sample record's
// file name lies in its block. Used by the entries that fill banks from outside bytes.
#pragma once

namespace sorcom {
class CBank;
}

namespace sorcom::fuzz {

void CheckBank(const CBank& bank);
// True when the two banks hold the same records in the same slots and list positions,
// and the same description.
bool SameBankContents(const CBank& a, const CBank& b);

}  // namespace sorcom::fuzz
