// sorcom-bank-copy: a whole-process counterpart of `cp` for bank files, for timing the two
// side by side. `sorcom-bank-copy IN OUT` reads the bank file IN into a bank and saves
// it as OUT (through the library's reader and writer); `sorcom-bank-copy --make-full OUT`
// writes a full bank (512 programs, 512 keymaps, 1024 sample headers, aliases and sample
// records) to copy. Exit status 0 on success.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "bankfile/bank_file.h"
#include "base/library_values.h"

namespace {

std::vector<uint8_t> Item(uint8_t kind, int number, size_t block_size) {
  std::vector<uint8_t> data(block_size - sorcom::kItemHeaderSize);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((number + i) & 0x7F);
  return sorcom::MakeItemRecord(kind, static_cast<uint16_t>(number), "bench item", data);
}

void FillBank(sorcom::CBank& bank) {
  for (int i = 0; i < 512; ++i) {
    const auto p = Item(3, i, 120), k = Item(1, i, 536);
    bank.PutProgram(i, p.data(), p.size());
    bank.PutKeymap(i, k.data(), k.size());
  }
  for (int i = 0; i < 1024; ++i) {
    const auto h = Item(2, i, 46);
    bank.PutSampleHeader(i, h.data(), h.size());
    bank.AddAlias(static_cast<uint16_t>(i), static_cast<uint16_t>((i + 1) % 1024));
    sorcom::SampleRecordFields f;
    f.number = static_cast<uint16_t>(i);
    f.bits_per_sample = 16;
    f.sample_rate = 44100;
    bank.AppendSampleRecord(
        sorcom::MakeSampleRecord("C:\\SAMPLES\\sample" + std::to_string(i) + ".wav", f));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN OUT | --make-full OUT\n", argv[0]);
    return 2;
  }
  sorcom::LibraryValues values;
  values.RaiseSampleHeaderLimit();
  sorcom::CBank bank(&values);
  if (std::strcmp(argv[1], "--make-full") == 0) {
    FillBank(bank);
  } else if (sorcom::ReadBankFile(argv[1], bank) != sorcom::kBankFileOk) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  if (!sorcom::WriteBankFile(argv[2], 0, bank, nullptr)) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
