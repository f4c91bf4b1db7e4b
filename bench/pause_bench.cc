// The zero-millisecond pause and what it adds to a report, side by side with the floor:
//
// BM_FreeMemoryReportAgainstExchange: ReportFreeMemory of the default virtual synth
// ("Patch Delay" 0, so its pause is YieldingWait(0): until the tick next moves) and, in
// the same iterations, the bare free-memory exchange (the same frame through Transact,
// no pause). A client calls at no particular point of the tick's millisecond, so each
// iteration first sleeps a varying part of a millisecond (untimed). Counters, in
// microseconds: report_us and exchange_us, the mean of each; and bound_us = 1.5 x
// exchange_us + half a tick (500 us), the most the report may cost. The time shown is
// the report's.
//
// BM_YieldingWaitZero: YieldingWait(0) alone, begun likewise anywhere in a millisecond:
// it waits to that millisecond's end, so its mean is near half a tick.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <thread>

#include "frame/app.h"
#include "platform/posix_platform.h"
#include "synth/commands.h"
#include "synth/discovery.h"
#include "synth/synth.h"
#include "synth/transact.h"

namespace sorcom {
namespace {

struct VirtualRig {
  VirtualRig()
      : platform(PosixPlatform::Options{"/tmp/sorcom-bench-none", "/tmp/sorcom-bench-none"}),
        app(platform) {
    app.InitInstance();
    guard = std::make_unique<TaskGuard>(app.lock());
    FindSynths(app);
    synth = app.Synth(0);
  }
  PosixPlatform platform;
  CSorcomApp app;
  std::unique_ptr<TaskGuard> guard;
  CSynth* synth = nullptr;
};

// Sleeps 0 to 997 us, a different part of a millisecond each call.
void SleepSomePartOfATick() {
  static unsigned step = 0;
  step = (step + 397) % 1000;
  std::this_thread::sleep_for(std::chrono::microseconds(step));
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_FreeMemoryReportAgainstExchange(benchmark::State& state) {
  VirtualRig rig;
  if (rig.synth == nullptr) {
    state.SkipWithError("the default virtual synth was not found");
    return;
  }
  CSynth& synth = *rig.synth;
  const uint8_t frame[] = {0xF0, 0x07, 0x21, 0x01, 0x0C, 0xF7};
  double report_us = 0, exchange_us = 0;
  for (auto _ : state) {
    SleepSomePartOfATick();
    auto start = std::chrono::steady_clock::now();
    const ReportPair memory = ReportFreeMemory(synth);
    const double report = Since(start);
    report_us += report;
    state.SetIterationTime(report * 1e-6);
    SleepSomePartOfATick();
    std::copy(std::begin(frame), std::end(frame), synth.m_pTransmit);
    start = std::chrono::steady_clock::now();
    const uint16_t outcome = Transact(synth, synth.m_pTransmit, sizeof frame, synth.m_nTimeout, 1);
    exchange_us += Since(start);
    if (memory.first == 0 || outcome == 0) {
      state.SkipWithError("the synth did not answer");
      return;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["report_us"] = report_us / n;
  state.counters["exchange_us"] = exchange_us / n;
  state.counters["bound_us"] = 1.5 * exchange_us / n + 500.0;
}
BENCHMARK(BM_FreeMemoryReportAgainstExchange)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_YieldingWaitZero(benchmark::State& state) {
  VirtualRig rig;
  for (auto _ : state) {
    SleepSomePartOfATick();
    const auto start = std::chrono::steady_clock::now();
    rig.app.YieldingWait(0);
    state.SetIterationTime(Since(start) * 1e-6);
  }
}
BENCHMARK(BM_YieldingWaitZero)->Unit(benchmark::kMicrosecond)->UseManualTime();

}  // namespace
}  // namespace sorcom
