// The CPU cost of the library's waits: the process CPU time spent while a second client
// waits out the 10000 ms bounded wait for a busy flag that never clears, and while an
// operation makes a 2000 ms yielding wait, each with its share of the wall time (the waits
// block, so the share stays near zero; the run is marked as an error above 2 %).
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "frame/app.h"
#include "platform/posix_platform.h"

namespace sorcom {
namespace {

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void ReportShare(benchmark::State& state, double cpu, double wall) {
  state.counters["cpu_ms"] = cpu * 1000.0;
  state.counters["wall_ms"] = wall * 1000.0;
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
  if (wall > 0 && cpu / wall >= 0.02) state.SkipWithError("the wait used 2 % of the CPU or more");
}

void BM_BoundedWaitCpu(benchmark::State& state) {
  PosixPlatform platform(PosixPlatform::Options{"/tmp", "/tmp"});
  CSorcomApp app(platform);
  app.InitInstance();
  for (auto _ : state) {
    std::atomic<bool> busy_set{false};
    std::thread holder([&] {
      TaskGuard guard(app.lock());
      BusyScope busy(app, BusyScope::kNoWait);
      busy_set = true;
      app.YieldingWait(kBusyWaitMs + 500);
    });
    while (!busy_set) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    {
      TaskGuard guard(app.lock());
      app.BoundedWait();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    ReportShare(state, ProcessCpuSeconds() - cpu0, wall);
    holder.join();
  }
}
BENCHMARK(BM_BoundedWaitCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_YieldingWaitCpu(benchmark::State& state) {
  PosixPlatform platform(PosixPlatform::Options{"/tmp", "/tmp"});
  CSorcomApp app(platform);
  app.InitInstance();
  for (auto _ : state) {
    const double cpu0 = ProcessCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    {
      TaskGuard guard(app.lock());
      app.YieldingWait(2000);
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    ReportShare(state, ProcessCpuSeconds() - cpu0, wall);
  }
}
BENCHMARK(BM_YieldingWaitCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace sorcom
