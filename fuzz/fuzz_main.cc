// One libFuzzer program: SORCOM_FUZZ_TARGET names the entry it runs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/entries/fuzz_entries.h"

// Looks up the compiled-in target name once, on the first input, then hands every input to that
// entry; an unknown name aborts before any entry runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const sorcom::fuzz::Target* target = [] {
    const sorcom::fuzz::Target* t = sorcom::fuzz::FindTarget(SORCOM_FUZZ_TARGET);
    if (t == nullptr) {
      std::fprintf(stderr, "no fuzz target %s\n", SORCOM_FUZZ_TARGET);
      std::abort();
    }
    return t;
  }();
  return target->entry(data, size);
}
