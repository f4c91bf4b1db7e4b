// The bank-file reader on arbitrary file bytes. What must hold: the reader answers one of
// its results (never "missing" for a file that is there), the bank it leaves is sound
// whatever it read, and a bank read whole writes back out and reads back in with the
// same records in the same places.
#include <string>

#include "bank/bank.h"
#include "bankfile/bank_file.h"
#include "base/library_values.h"
#include "fuzz/entries/bank_checks.h"
#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/write_scratch.h"

namespace sorcom::fuzz {

int FuzzBankFile(const uint8_t* data, size_t size) {
  const std::string path = WriteScratchFile("input.sbf", data, size);
  LibraryValues values;
  CBank bank(&values);
  const uint16_t result = ReadBankFile(path.c_str(), bank);
  FuzzCheck(result == kResultOk || result == kResultNotBankFile || result == kResultBankRecord,
            "a bank file that exists reads as a bank, not a bank or a damaged record");
  CheckBank(bank);
  if (result != kResultOk) return 0;

  const std::string copy = ScratchDirectory() + "/copy.sbf";
  FileError cause{};
  FuzzCheck(WriteBankFile(copy.c_str(), 0, bank, &cause), "a bank read whole writes out");
  CBank again(&values);
  FuzzCheck(ReadBankFile(copy.c_str(), again) == kResultOk, "a written bank reads back");
  FuzzCheck(SameBankContents(bank, again), "a written bank reads back the same");
  return 0;
}

}  // namespace sorcom::fuzz
