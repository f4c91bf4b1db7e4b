// Free memory as a share of the synth's total. The synth reports only what is free; its
// total is that plus what the synth bank's own sounds take: the sample data of every
// header that plays a file (not an alias), and the records of those headers, of the
// keymaps that play them and of the programs that play those keymaps, as a load, a bank
// opened or a program transferred puts them into the synth's memory. The synth's built-in
// sounds take none. Items put into the synth by hand without a sample file are not
// counted, so the total is never below what is free and at most as much too low as they
// take.
#pragma once

#include <cstdint>

#include "bank_reads.h"
#include "synth_reads.h"

namespace sorcom_tool::core {

struct MemoryShare {
  uint32_t free_patch = 0, free_sample = 0;
  uint64_t total_patch = 0, total_sample = 0;
};

MemoryShare EstimateMemory(const BankState& synth_bank, const MemoryReport& free);

}  // namespace sorcom_tool::core
