// sorcom-bank-copy: a whole-process counterpart of `cp` for bank files, for timing the two
// side by side. `sorcom-bank-copy IN OUT` reads the bank file IN into a bank and saves
// it as OUT (through the library's reader and writer); `sorcom-bank-copy --make-full OUT`
// writes a full bank (512 programs, 512 keymaps, 1024 sample headers, aliases and sample
// records) to copy. Exit status 0 on success.
#include <cstdio>
#include <cstring>

#include "bank/bank.h"
#include "bankfile/bank_file.h"
#include "base/library_values.h"
#include "full_bank.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN OUT | --make-full OUT\n", argv[0]);
    return 2;
  }
  sorcom::LibraryValues values;
  values.RaiseSampleHeaderLimit();
  sorcom::CBank bank(&values);
  if (std::strcmp(argv[1], "--make-full") == 0) {
    sorcom::bench::FillFullBank(bank);
  } else if (sorcom::ReadBankFile(argv[1], bank) != sorcom::kResultOk) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  if (!sorcom::WriteBankFile(argv[2], 0, bank, nullptr)) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
