// What the service costs an application: the same exports called through libsorcom.so,
// as an application calls them, in whichever mode this process runs ($SORCOM_SERVICE=off:
// the library state in this process; a socket path: every call forwarded to sorcomd).
// The mode is read once per process, so scripts/bench-service runs this binary once in
// each mode and prints the forwarded time over the in-process one.
//
//  - BM_ReportFreeMemory: one report export (SORCOMREPORTFREEMEMORY of synth 0, one
//    exchange with the synth), reported only.
//  - BM_CountPrograms: SORCOMGETNUMBEROFPROGRAMSINSYNTH, answered from the synth bank
//    without an exchange: forwarded, the round trip to the service and little else.
//  - BM_WholeBankRead: SORCOMGETALLDATABASEINFO of synth 0, the default emulated synth,
//    whose default bank sits in its ROM: the whole synth bank read again (goal: forwarded
//    at most 1.2 times in-process).
//  - BM_WholeBankReadWithPump: the same read by a program that, as a windowed program
//    does, has a message pump installed and an owner window taking the status and
//    progress notifications: forwarded, each yield and notification is a callback into
//    this process. Counters: pump calls and notifications per read.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "sorcom/host.h"
#include "sorcom/sorcom.h"

namespace {

std::string Mode() {
  const char* mode = std::getenv("SORCOM_SERVICE");
  if (mode == nullptr || *mode == '\0') return "auto";
  return std::string(mode) == "off" ? "in-process" : "forwarded";
}

// The synth scan runs on the first count; a bench without a synth is an error.
bool HaveSynth(benchmark::State& state) {
  static const unsigned count = SORCOMGETSORVELLOSYNTHCOUNT();
  if (count == 0) state.SkipWithError("no synth found (is the service reachable?)");
  return count != 0;
}

void BM_ReportFreeMemory(benchmark::State& state) {
  if (!HaveSynth(state)) return;
  uint32_t patch = 0, sample = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SORCOMREPORTFREEMEMORY(0, &patch, &sample));
  }
  if (patch == 0 && sample == 0) state.SkipWithError("the report gave no free memory");
  state.SetLabel(Mode());
}
BENCHMARK(BM_ReportFreeMemory)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CountPrograms(benchmark::State& state) {
  if (!HaveSynth(state)) return;
  int16_t programs = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(programs = SORCOMGETNUMBEROFPROGRAMSINSYNTH(0));
  }
  if (programs < 0) state.SkipWithError("the count failed");
  state.SetLabel(Mode());
}
BENCHMARK(BM_CountPrograms)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_WholeBankRead(benchmark::State& state) {
  if (!HaveSynth(state)) return;
  for (auto _ : state) {
    SORCOMGETALLDATABASEINFO(0);
  }
  const int16_t programs = SORCOMGETNUMBEROFPROGRAMSINSYNTH(0);
  if (programs <= 0) state.SkipWithError("the synth bank holds no program after the read");
  state.counters["programs"] = programs;
  state.SetLabel(Mode());
}
BENCHMARK(BM_WholeBankRead)->Unit(benchmark::kMillisecond)->UseRealTime();

std::atomic<long> g_pumps{0}, g_notifications{0};

void CountPump(void*) { ++g_pumps; }
intptr_t CountNotification(uint16_t, uint16_t, uint16_t, intptr_t, void*) {
  ++g_notifications;
  return 0;
}

void BM_WholeBankReadWithPump(benchmark::State& state) {
  if (!HaveSynth(state)) return;
  SorcomSetMessagePump(&CountPump, nullptr);
  const uint16_t window = SorcomCreateWindow(&CountNotification, nullptr);
  SORCOMSETOWNER(1, window);
  g_pumps = 0;
  g_notifications = 0;
  for (auto _ : state) {
    SORCOMGETALLDATABASEINFO(0);
  }
  const auto reads = static_cast<double>(state.iterations());
  state.counters["pumps"] = static_cast<double>(g_pumps.load()) / reads;
  state.counters["notes"] = static_cast<double>(g_notifications.load()) / reads;
  SORCOMSETOWNER(1, 0);
  SorcomDestroyWindow(window);
  SorcomSetMessagePump(nullptr, nullptr);
  state.SetLabel(Mode());
}
BENCHMARK(BM_WholeBankReadWithPump)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
