// The full bank the bank-file benchmarks work on: 512 programs of 120 bytes, 512 keymaps
// of 536 (128 entries), 1024 sample headers of 46, 1024 aliases and 1024 sample records
// naming WAV files in Windows form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/item_record.h"
#include "bank/sample_record.h"

namespace sorcom::bench {

inline constexpr size_t kProgramSize = 120, kKeymapSize = 536, kSampleHeaderSize = 46;

inline std::vector<uint8_t> BenchItem(uint8_t kind, int number, size_t block_size) {
  std::vector<uint8_t> data(block_size - kItemHeaderSize);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((number + i) & 0x7F);
  return MakeItemRecord(kind, static_cast<uint16_t>(number), "bench item", data);
}

// The bank's sample-header limit must be 1024 for all its headers to be written.
inline void FillFullBank(CBank& bank) {
  for (int i = 0; i < 512; ++i) {
    const auto p = BenchItem(3, i, kProgramSize), k = BenchItem(1, i, kKeymapSize);
    bank.PutProgram(i, p.data(), p.size());
    bank.PutKeymap(i, k.data(), k.size());
  }
  for (int i = 0; i < 1024; ++i) {
    const auto h = BenchItem(2, i, kSampleHeaderSize);
    bank.PutSampleHeader(i, h.data(), h.size());
    bank.AddAlias(static_cast<uint16_t>(i), static_cast<uint16_t>((i + 1) % 1024));
    SampleRecordFields f;
    f.number = static_cast<uint16_t>(i);
    f.bits_per_sample = 16;
    f.sample_rate = 44100;
    bank.AppendSampleRecord(
        MakeSampleRecord("C:\\SAMPLES\\sample" + std::to_string(i) + ".wav", f));
  }
}

}  // namespace sorcom::bench
