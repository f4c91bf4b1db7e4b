// The cost of a SysEx exchange over the virtual MIDI devices:
//  - BM_QueryExchange: one version query (SENDRECVSYSEX, mode 1) answered by the emulated
//    synth, the reply coming back on the MIDI layer's delivery thread;
//  - BM_ThreadHandOff: the same bytes handed to another thread and the reply handed back
//    with a mutex and a condition variable, the floor any such exchange costs here;
//  - BM_TimeoutCpu: the process CPU time spent while one exchange waits out a 2000 ms
//    timeout against a silent synth, with its share of the wall time (the wait blocks, so
//    it must stay far below 2 %; the run is marked as an error above that).
#include <benchmark/benchmark.h>
#include <time.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "emulator/synth.h"
#include "platform/midi/virtual_midi.h"
#include "platform/task_lock.h"
#include "transport/sysex_transport.h"

namespace sorcom {
namespace {

const std::vector<uint8_t> kVersionQuery = {0xF0, 0x07, 0x21, 0x01, 0x0A, 0xF7};
constexpr size_t kBufferSize = 4100;

// A transport on the default virtual device set, ports opened as the library opens them.
struct Rig {
  Rig() {
    midi.OpenOut(&out, 0, transport.MIDIOUTPUTHANDLER());
    midi.OpenIn(&in, 0, transport.MIDIINPUTHANDLER());
  }
  ~Rig() {
    midi.CloseIn(in);
    midi.CloseOut(out);
  }
  uint16_t Exchange(uint16_t timeout_ms, uint32_t* recorded) {
    std::vector<uint8_t> request = kVersionQuery;
    MidiHeader out_header;
    out_header.data = request.data();
    out_header.buffer_length = static_cast<uint32_t>(request.size());
    MidiHeader in_header;
    in_header.data = receive.data();
    in_header.buffer_length = static_cast<uint32_t>(receive.size());
    SysexTransaction transaction;
    transaction.mode = 1;
    transaction.input = in;
    transaction.in_header = &in_header;
    TaskGuard guard(lock);
    const uint16_t result = transport.SENDRECVSYSEX(out, &out_header, &transaction, timeout_ms);
    *recorded = in_header.bytes_recorded;
    return result;
  }

  VirtualMidiSystem midi;
  TaskLock lock;
  SysexTransport transport{midi, lock};
  MidiHandle out = 0;
  MidiHandle in = 0;
  std::array<uint8_t, kBufferSize> receive{};
};

void BM_QueryExchange(benchmark::State& state) {
  Rig rig;
  uint32_t recorded = 0;
  for (auto _ : state) {
    if (rig.Exchange(2000, &recorded) != 0) {
      state.SkipWithError("the emulated synth did not answer");
      return;
    }
    benchmark::DoNotOptimize(rig.receive.data());
  }
  state.counters["reply_bytes"] = recorded;
}
BENCHMARK(BM_QueryExchange)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Request bytes to a worker thread and a reply of the same size back, each with a mutex
// and a condition variable: two thread wake-ups, as in an exchange.
void BM_ThreadHandOff(benchmark::State& state) {
  std::mutex mu;
  std::condition_variable cv;
  std::array<uint8_t, kBufferSize> request{};
  std::array<uint8_t, kBufferSize> reply{};
  size_t request_size = 0;
  size_t reply_size = 0;
  bool pending = false;
  bool answered = false;
  bool stop = false;
  std::thread worker([&] {
    std::unique_lock<std::mutex> guard(mu);
    for (;;) {
      cv.wait(guard, [&] { return pending || stop; });
      if (stop) return;
      pending = false;
      std::memcpy(reply.data(), request.data(), request_size);
      reply_size = request_size;
      answered = true;
      cv.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> guard(mu);
    std::memcpy(request.data(), kVersionQuery.data(), kVersionQuery.size());
    request_size = kVersionQuery.size();
    pending = true;
    answered = false;
    cv.notify_all();
    cv.wait(guard, [&] { return answered; });
    benchmark::DoNotOptimize(reply.data());
  }
  {
    std::lock_guard<std::mutex> guard(mu);
    stop = true;
  }
  cv.notify_all();
  worker.join();
  state.counters["reply_bytes"] = static_cast<double>(reply_size);
}
BENCHMARK(BM_ThreadHandOff)->UseRealTime()->Unit(benchmark::kMicrosecond);

double ProcessCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_TimeoutCpu(benchmark::State& state) {
  Rig rig;
  rig.midi.EmulatedSynth(0)->set_fault(sorcom_emu::Fault::kSilent);
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    uint32_t recorded = 0;
    const double cpu_start = ProcessCpuSeconds();
    const auto wall_start = std::chrono::steady_clock::now();
    const uint16_t result = rig.Exchange(2000, &recorded);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    cpu += ProcessCpuSeconds() - cpu_start;
    if (result == 0) {
      state.SkipWithError("a silent synth answered");
      return;
    }
  }
  const double ratio = wall > 0 ? 100.0 * cpu / wall : 0;
  state.counters["cpu_ms"] = 1000.0 * cpu / static_cast<double>(state.iterations());
  state.counters["wall_ms"] = 1000.0 * wall / static_cast<double>(state.iterations());
  state.counters["cpu_percent_of_wall"] = ratio;
  if (ratio >= 2.0) state.SkipWithError("the timed-out wait used 2 % or more of a CPU");
}
BENCHMARK(BM_TimeoutCpu)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sorcom
