// Exports that work on one synth or one scratch bank: take the library lock, look the
// index up (a bad one answers `bad_index`), run the body on the synth or the bank. A
// failure thrown inside (an allocation) answers `on_failure`.
#pragma once

#include "api/export_guard.h"
#include "bank/bank.h"
#include "synth/synth.h"

namespace sorcom::api {

template <typename Result, typename Body>
Result OnSynth(int16_t index, Result bad_index, Result on_failure, Body&& body) {
  return Guarded<Result>(on_failure, [&](CSorcomApp& app) -> Result {
    CSynth* synth = app.Synth(index);
    if (synth == nullptr) return bad_index;
    return body(*synth);
  });
}

template <typename Result, typename Body>
Result OnScratchBank(int16_t index, Result bad_index, Result on_failure, Body&& body) {
  return Guarded<Result>(on_failure, [&](CSorcomApp& app) -> Result {
    CBank* bank = app.ScratchBank(index);
    if (bank == nullptr) return bad_index;
    return body(*bank);
  });
}

// Queries: a bad index and a failure both answer `fallback`.
template <typename Result, typename Body>
Result QuerySynth(int16_t index, Result fallback, Body&& body) {
  return OnSynth(index, fallback, fallback, std::forward<Body>(body));
}
template <typename Result, typename Body>
Result QueryScratchBank(int16_t index, Result fallback, Body&& body) {
  return OnScratchBank(index, fallback, fallback, std::forward<Body>(body));
}

template <typename Body>
void WithSynth(int16_t index, Body&& body) {
  GuardedVoid([&](CSorcomApp& app) {
    if (CSynth* synth = app.Synth(index)) body(*synth);
  });
}
template <typename Body>
void WithScratchBank(int16_t index, Body&& body) {
  GuardedVoid([&](CSorcomApp& app) {
    if (CBank* bank = app.ScratchBank(index)) body(*bank);
  });
}

}  // namespace sorcom::api
