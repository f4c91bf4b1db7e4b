// The library lock under many threads of one process, beside a plain std::mutex around
// the same critical section.
//
//  - BM_ExclusiveCount: the count export (SORCOMGETNUMBEROFPROGRAMSINSYNTH of synth 0,
//    answered from the synth bank) called in-process, so it takes the library lock
//    exclusively, from 1 to 64 threads at once.
//  - BM_PlainMutexCount: the same body (look the synth up, test the busy flag, count the
//    programs of its bank) under a std::mutex instead: the floor. A good lock loses little
//    to it at any thread count; a convoy shows as a rate that falls as threads are added.
//  - BM_SharedCount: the export under a shared hold, as the service runs a bank query:
//    any number side by side, so the rate grows with the threads.
//  - BM_ExclusiveWithReaders: one thread calls the count exclusively while the others
//    hold the lock shared for the same body; counters: the exclusive calls' rate (writes)
//    and the shared ones' (reads), both never zero when neither side starves.
// items_per_second is the rate of all threads together.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "api/export_guard.h"
#include "bank/item_edits.h"
#include "service/export_list.h"
#include "synth/synth.h"

namespace sorcom {
namespace {

// The library in this process with its synths found (the default virtual synth).
bool LibraryReady(benchmark::State& state) {
  static const bool ready = [] {
    setenv("SORCOM_SERVICE", "off", 1);
    return local::SORCOMGETSORVELLOSYNTHCOUNT() > 0;
  }();
  if (!ready) state.SkipWithError("no synth found");
  return ready;
}

// The count export's body, with the lock left to the caller.
int16_t CountBody() {
  CSorcomApp& app = LibraryInstance();
  const CSynth* synth = app.Synth(0);
  if (synth == nullptr) return 0;
  return app.m_bBusy ? 0
                     : static_cast<int16_t>(TableOfKind(synth->m_bank, kItemKindProgram)->count());
}

void Finish(benchmark::State& state, int16_t last) {
  if (last < 0) state.SkipWithError("the count failed");
  state.SetItemsProcessed(state.iterations());
}

void BM_ExclusiveCount(benchmark::State& state) {
  if (!LibraryReady(state)) return;
  int16_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(n = local::SORCOMGETNUMBEROFPROGRAMSINSYNTH(0));
  Finish(state, n);
}

std::mutex g_plain;

void BM_PlainMutexCount(benchmark::State& state) {
  if (!LibraryReady(state)) return;
  int16_t n = 0;
  for (auto _ : state) {
    try {
      std::lock_guard<std::mutex> guard(g_plain);
      n = CountBody();
    } catch (...) {
      n = 0;
    }
    benchmark::DoNotOptimize(n);
  }
  Finish(state, n);
}

void BM_SharedCount(benchmark::State& state) {
  if (!LibraryReady(state)) return;
  TaskLock& lock = LibraryInstance().lock();
  int16_t n = 0;
  for (auto _ : state) {
    SharedTaskGuard guard(lock);
    benchmark::DoNotOptimize(n = local::SORCOMGETNUMBEROFPROGRAMSINSYNTH(0));
  }
  Finish(state, n);
}

std::atomic<long> g_writes{0}, g_reads{0};

void BM_ExclusiveWithReaders(benchmark::State& state) {
  if (!LibraryReady(state)) return;
  TaskLock& lock = LibraryInstance().lock();
  const bool writer = state.thread_index() == 0;
  long done = 0;
  int16_t n = 0;
  for (auto _ : state) {
    if (writer) {
      n = local::SORCOMGETNUMBEROFPROGRAMSINSYNTH(0);
    } else {
      SharedTaskGuard guard(lock);
      n = local::SORCOMGETNUMBEROFPROGRAMSINSYNTH(0);
    }
    benchmark::DoNotOptimize(n);
    ++done;
  }
  (writer ? g_writes : g_reads) += done;
  if (writer) {
    state.counters["writes"] =
        benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  } else {
    state.counters["reads"] =
        benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  }
  Finish(state, n);
}

#define SORCOM_THREADS(B) BENCHMARK(B)->UseRealTime()->ThreadRange(1, 64)

SORCOM_THREADS(BM_ExclusiveCount);
SORCOM_THREADS(BM_PlainMutexCount);
SORCOM_THREADS(BM_SharedCount);
BENCHMARK(BM_ExclusiveWithReaders)->UseRealTime()->Threads(2)->Threads(4)->Threads(16)->Threads(64);

}  // namespace
}  // namespace sorcom
