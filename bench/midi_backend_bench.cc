// The MIDI backends side by side:
//  - BM_BackendQuery/<backend>: one item query (QueryItem) from the library to the synth
//    and its reply back, through the virtual devices, through JACK (a dummy JACK server
//    with sorcom-synth as a program on it) and through the raw MIDI backend's byte-stream
//    devices (sorcom-synth on pseudo-terminals);
//  - BM_BackendIdleCpu/<backend>: the process CPU time used while the synth's ports stay
//    open and nothing is sent, as a share of the wall time ("cpu_share"); the backends wait
//    in blocking calls, so it must stay near zero (JACK's share is the library client's
//    process callback, which the server runs every period).
// A backend that cannot be set up here is reported as an error, not measured.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "frame/app.h"
#include "platform/posix_platform.h"
#include "platform/task_lock.h"
#include "support/synth_process.h"
#include "support/temp_dir.h"
#include "synth/commands.h"
#include "synth/discovery.h"
#include "synth/synth.h"

namespace sorcom {
namespace {

enum Backend : int64_t { kVirtual = 0, kJack = 1, kRaw = 2 };

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A library instance whose one synth sits behind the given backend.
struct Rig {
  explicit Rig(Backend backend)
      : platform(PosixPlatform::Options{dir.path(), dir.path()}), app(platform) {
    if (backend == kJack) {
      jack = std::make_unique<testing::JackServer>();
      if (!jack->problem().empty()) {
        problem = jack->problem();
        return;
      }
    }
    if (backend != kVirtual) {
      std::string error;
      const std::vector<std::string> wire =
          backend == kJack ? std::vector<std::string>{"--jack=sorcom-bench-synth"}
                           : std::vector<std::string>{"--pty", "--map=" + dir.File("sorcom-midi.ini")};
      if (!process.Start(wire, &error)) {
        problem = error;
        return;
      }
      platform.ChooseMidiBackend(backend == kJack ? "jack" : "alsa");
    }
    app.InitInstance();
    guard = std::make_unique<TaskGuard>(app.lock());
    FindSynths(app);
    synth = app.Synth(0);
    if (synth == nullptr) problem = "no synth was found";
  }

  testing::TempDir dir;
  std::unique_ptr<testing::JackServer> jack;
  testing::SynthProcess process;
  PosixPlatform platform;
  CSorcomApp app;
  std::unique_ptr<TaskGuard> guard;
  CSynth* synth = nullptr;
  std::string problem;
};

const char* Name(int64_t backend) {
  return backend == kVirtual ? "virtual" : backend == kJack ? "jack" : "raw";
}

void BM_BackendQuery(benchmark::State& state) {
  Rig rig(static_cast<Backend>(state.range(0)));
  state.SetLabel(Name(state.range(0)));
  if (!rig.problem.empty()) {
    state.SkipWithError(rig.problem.c_str());
    return;
  }
  for (auto _ : state) {
    if (QueryItem(*rig.synth, 1, 140) != -1) {
      state.SkipWithError("the synth did not answer");
      return;
    }
  }
}
BENCHMARK(BM_BackendQuery)->Arg(kVirtual)->Arg(kJack)->Arg(kRaw)->Unit(benchmark::kMicrosecond);

void BM_BackendIdleCpu(benchmark::State& state) {
  Rig rig(static_cast<Backend>(state.range(0)));
  state.SetLabel(Name(state.range(0)));
  if (!rig.problem.empty()) {
    state.SkipWithError(rig.problem.c_str());
    return;
  }
  // The library lock is given up, as between a client's calls.
  rig.guard.reset();
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    const double cpu_before = ProcessCpuSeconds();
    const auto wall_before = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cpu += ProcessCpuSeconds() - cpu_before;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
  }
  state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
}
BENCHMARK(BM_BackendIdleCpu)
    ->Arg(kVirtual)
    ->Arg(kJack)
    ->Arg(kRaw)
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sorcom
