// Writes the default bank file ROM.SBF (the records of sample/default_bank.h) to the path
// given as its one argument. Run by the build, so ROM.SBF lies beside libsorcom.so.
#include <cstdio>

#include "bank/bank.h"
#include "bankfile/bank_file.h"
#include "base/library_values.h"
#include "sample/default_bank.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <path of ROM.SBF>\n", argv[0]);
    return 2;
  }
  sorcom::LibraryValues values;
  sorcom::CBank bank(&values);
  sorcom::FillDefaultBank(bank);
  bank.m_strDescription = "SORCOM default bank";
  sorcom::FileError cause = sorcom::FileError::kNone;
  if (!sorcom::WriteBankFile(argv[1], 0, bank, &cause)) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1],
                 sorcom::FileErrorText(cause));
    return 1;
  }
  return 0;
}
