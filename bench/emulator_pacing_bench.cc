// A paced exchange with the emulated synth against the wire time of its bytes: the
// version request (6 bytes out) and its reply (13 bytes back) take 19 * 320 us on the
// wire; the counter "over_wire" is the measured time divided by that.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/midi/virtual_midi.h"

namespace {

void BM_PacedVersionExchange(benchmark::State& state) {
  sorcom::VirtualMidiSystem midi;
  midi.SetWirePacing(true);
  std::mutex mu;
  std::condition_variable arrived;
  int replies = 0;
  sorcom::MidiHandle out = 0;
  sorcom::MidiHandle in = 0;
  midi.OpenOut(&out, 0, nullptr);
  midi.OpenIn(&in, 0, [&](sorcom::MidiHandle, const sorcom::MidiMessage& m) {
    if (m.event != sorcom::MidiEvent::kInLongData) return;
    std::lock_guard<std::mutex> lock(mu);
    ++replies;
    arrived.notify_all();
  });
  midi.StartIn(in);
  const std::vector<uint8_t> query = {0xF0, 0x07, 0x21, 0x01, 0x0A, 0xF7};
  for (auto _ : state) {
    std::unique_lock<std::mutex> lock(mu);
    const int before = replies;
    lock.unlock();
    midi.LongMsg(out, query.data(), query.size());
    lock.lock();
    arrived.wait(lock, [&] { return replies > before; });
  }
  const double wire_s = 19 * 320e-6;
  state.counters["wire_ms"] = wire_s * 1e3;
  state.counters["over_wire"] = benchmark::Counter(wire_s * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
  midi.CloseIn(in);
  midi.CloseOut(out);
}
BENCHMARK(BM_PacedVersionExchange)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
