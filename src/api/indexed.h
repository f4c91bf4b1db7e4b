// Exports that work on one synth or one scratch bank: take the library lock, look the
// index up (a bad one answers `bad_index`), run the body on the synth or the bank. A
// failure thrown inside (an allocation) answers `on_failure`.
//
// An export that would exchange with a synth is refused while that synth's sample-download
// stream is open (StreamOpen): the synth takes nothing but the stream's bytes before its
// F7, so such a call, made from the message pump or a notification of the download's own
// operation or by another client while it yields, answers its failure result at once and
// changes nothing (no bank, setting or dirty state).
#pragma once

#include <thread>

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

inline bool StreamOpen(const CSynth& synth) { return synth.m_bDownloadOpen; }

// The stream is open and this thread's own: a call from the download's own operation
// (its message pump or a notification), which must not wait for the stream to end. The
// downloads of another caller wait for the busy flag and the running sample instead.
inline bool OwnStreamOpen(const CSynth& synth) {
  return synth.m_bDownloadOpen && synth.m_downloadUnitOwner == std::this_thread::get_id();
}

// OnSynth for an export that exchanges with the synth: `stream_open` while its stream is open.
template <typename Result, typename Body>
Result OnIdleSynth(int16_t index, Result bad_index, Result stream_open, Result on_failure,
                   Body&& body) {
  return OnSynth<Result>(index, bad_index, on_failure, [&](CSynth& synth) -> Result {
    if (StreamOpen(synth)) return stream_open;
    return body(synth);
  });
}

// WithSynth for an export without a result that exchanges with the synth: nothing while
// its stream is open.
template <typename Body>
void WithIdleSynth(int16_t index, Body&& body) {
  GuardedVoid([&](CSorcomApp& app) {
    CSynth* synth = app.Synth(index);
    if (synth != nullptr && !StreamOpen(*synth)) body(*synth);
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
