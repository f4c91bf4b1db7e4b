// The synth's memory totals from its free memory and its bank (see memory_share.h).
#include "memory_share.h"

#include <set>

namespace sorcom_tool::core {

MemoryShare EstimateMemory(const BankState& bank, const MemoryReport& free) {
  MemoryShare m;
  m.free_patch = free.free_patch_bytes;
  m.free_sample = free.free_sample_bytes;
  uint64_t patch = 0, sample = 0;
  std::set<unsigned> own_headers, own_keymaps;
  for (const HeaderState& h : bank.headers) {
    if (!h.facts.external || h.facts.alias_of) continue;
    own_headers.insert(static_cast<unsigned>(h.row.number));
    patch += static_cast<uint64_t>(h.row.bytes > 0 ? h.row.bytes : 0);
    // The record's size is frames times bits of one channel: its sample data in bytes is an
    // eighth of it.
    sample += h.original_bytes / 8;
  }
  for (const ItemRow& k : bank.keymaps) {
    for (unsigned h : k.plays) {
      if (own_headers.count(h) != 0) {
        own_keymaps.insert(static_cast<unsigned>(k.number));
        patch += static_cast<uint64_t>(k.bytes > 0 ? k.bytes : 0);
        break;
      }
    }
  }
  for (const ItemRow& p : bank.programs) {
    for (unsigned k : p.plays) {
      if (own_keymaps.count(k) != 0) {
        patch += static_cast<uint64_t>(p.bytes > 0 ? p.bytes : 0);
        break;
      }
    }
  }
  m.total_patch = m.free_patch + patch;
  m.total_sample = m.free_sample + sample;
  return m;
}

}  // namespace sorcom_tool::core
