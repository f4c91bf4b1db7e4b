// Which bank an operation works on, and the three kinds of items a bank holds.
#pragma once

#include <cstdint>

namespace sorcom_tool::core {

// The one scratch bank the library has.
inline constexpr int16_t kScratchBank = 0;

struct BankRef {
  bool scratch = false;
  int16_t index = 0;  // the synth index, or the scratch bank's index

  static BankRef Synth(int16_t synth) { return BankRef{false, synth}; }
  static BankRef Scratch() { return BankRef{true, kScratchBank}; }
  // "synth bank" or "scratch bank", for messages.
  const char* Words() const { return scratch ? "scratch bank" : "synth bank"; }
};

enum class Kind { kPrograms, kKeymaps, kHeaders };

}  // namespace sorcom_tool::core
