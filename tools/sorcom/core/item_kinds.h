// The exports that serve each kind of item, for the synth bank and the scratch bank side
// by side, so that one piece of code lists, reads, deletes and inserts every kind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bank_ref.h"

namespace sorcom_tool::core {

// An entry of a names list: the item number, then the 16-byte name.
inline constexpr size_t kEntrySize = 18;
// The largest record a slot holds (its size is a 16-bit value).
inline constexpr size_t kLargestRecord = 0xFFFF;

struct KindOps {
  Kind kind;
  const char* noun;      // "programs"
  const char* singular;  // "program"
  int numbers;           // 512 or 1024
  // Index 0: the synth bank, 1: the scratch bank.
  int16_t (*count[2])(int16_t);
  int16_t (*names[2])(int16_t, uint8_t*);
  int16_t (*size[2])(int16_t, int16_t);
  int16_t (*get[2])(int16_t, uint8_t*, int16_t);
  int16_t (*remove[2])(int16_t, int16_t);
  int16_t (*insert[2])(int16_t, const uint8_t*, int16_t);
  int16_t (*free_slot[2])(int16_t, int16_t, int16_t*);  // null for programs
  int16_t (*dirty)(int16_t, int16_t);                   // the synth bank's item marks
  int16_t (*size_in_synth)(int16_t, int16_t);
  int16_t (*get_from_synth)(int16_t, uint8_t*, int16_t);
  int16_t (*set_in_synth)(int16_t, const uint8_t*, int16_t, int16_t);
};

const KindOps& Ops(Kind kind);
inline int Side(const BankRef& b) { return b.scratch ? 1 : 0; }

}  // namespace sorcom_tool::core
