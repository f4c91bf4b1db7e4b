// A whole-bank send on the paced link (the virtual devices at MIDI wire speed, 320 us a
// byte) against the wire time of every byte sent and received plus the pauses the
// settings require. "Patch Delay" and "Sample Delay" are 0 here, so each pause lasts
// until the tick next moves: between 0 and 1 ms, depending on where in its millisecond
// the pause begins, and a whole millisecond for a pause that follows another at once
// (the waits every 30 slots over empty slots).
//
// BM_BankSendPaced: SendBankToSynth of a bank with 8 programs, 8 keymaps, 8 sample headers
// and one 2 KB sample to an emulated synth that holds none of them. Counters: wire_s, the
// wire time of the bytes that crossed the link (counted at the MIDI layer, both ways);
// pauses_s, the time the pauses had to take (from each pause's start to the tick it
// waits for, as the platform counts it); pauses, how many there were; ratio, the send's
// time over wire_s + pauses_s (goal: at most 1.02); wire_ratio, over wire_s alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/item_record.h"
#include "bankfile/bank_send.h"
#include "base/coding.h"
#include "emulator/synth.h"
#include "forwarding_midi.h"
#include "frame/app.h"
#include "platform/posix_platform.h"
#include "synth/commands.h"
#include "synth/discovery.h"
#include "synth/synth.h"

namespace sorcom {
namespace {

// Counts the bytes of every transmission and of every SysEx reply.
class CountingMidi : public ForwardingMidi {
 public:
  using ForwardingMidi::ForwardingMidi;
  uint16_t ShortMsg(MidiHandle h, uint32_t m) override {
    bytes += 3;
    return inner_.ShortMsg(h, m);
  }
  uint16_t LongMsg(MidiHandle h, const uint8_t* data, size_t size) override {
    bytes += size;
    return inner_.LongMsg(h, data, size);
  }
  uint16_t OpenIn(MidiHandle* h, uint16_t d, MidiCallback c) override {
    return inner_.OpenIn(h, d, [this, c](MidiHandle handle, const MidiMessage& m) {
      if (m.event == MidiEvent::kInLongData) bytes += m.size;
      c(handle, m);
    });
  }
  std::atomic<uint64_t> bytes{0};
};

class CountingPlatform : public PosixPlatform {
 public:
  explicit CountingPlatform(const std::string& dir)
      : PosixPlatform(Options{dir, dir}), counting(VirtualMidi()) {}
  MidiSystem& Midi() override { return counting; }
  // Every pause asks how long until its tick; a pause woken early asks again about the
  // same tick, which adds nothing new.
  uint64_t MicrosecondsUntilTick(uint32_t target, uint32_t now) override {
    const uint64_t left = PosixPlatform::MicrosecondsUntilTick(target, now);
    if (!asked_ || target != last_target_) {
      ++pauses;
      pause_us += left;
    }
    asked_ = true;
    last_target_ = target;
    return left;
  }
  void ClearPauses() {
    pauses = 0;
    pause_us = 0;
    asked_ = false;
  }
  CountingMidi counting;
  uint64_t pauses = 0;
  uint64_t pause_us = 0;

 private:
  bool asked_ = false;
  uint32_t last_target_ = 0;
};

std::vector<uint8_t> Item(uint8_t kind, int number, size_t data_length) {
  std::vector<uint8_t> data(data_length);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>((number * 3 + i) & 0x7F);
  return MakeItemRecord(kind, static_cast<uint16_t>(number), "bench item", data);
}

std::string SampleFile(const std::string& dir) {
  const std::string path = dir + "/bench.wav";
  const uint32_t data = 2048;
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                   ' ', 16,  0,   0,   0,  1, 0,   1,   0,   0x22, 0x56, 0,   0,   0x44, 0xAC,
                   0,   0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
  EncodeFixed32(h + 4, data + 36);
  EncodeFixed32(h + 40, data);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(h, 1, sizeof h, f);
  std::vector<uint8_t> bytes(data, 0x11);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

void BM_BankSendPaced(benchmark::State& state) {
  const std::string dir =
      (std::filesystem::temp_directory_path() / "sorcom-bank-send-bench").string();
  std::filesystem::create_directories(dir);
  const std::string wav = SampleFile(dir);
  CountingPlatform platform(dir);
  CSorcomApp app(platform);
  app.InitInstance();
  TaskGuard guard(app.lock());
  FindSynths(app);
  CSynth* synth = app.Synth(0);
  if (synth == nullptr) {
    state.SkipWithError("no synth");
    return;
  }
  sorcom_emu::Synth& emu = *platform.VirtualMidi().EmulatedSynth(0);
  double wire_total = 0, pause_total = 0, time_total = 0;
  uint64_t pauses = 0;
  for (auto _ : state) {
    state.PauseTiming();
    emu.ClearLog();
    CBank& bank = synth->m_bank;
    bank.Clear();
    for (int i = 0; i < 8; ++i) {
      const auto p = Item(3, i, 60), k = Item(1, 130 + i, 30), h = Item(2, 400 + i, 24);
      bank.PutProgram(i, p.data(), p.size());
      bank.PutKeymap(130 + i, k.data(), k.size());
      bank.PutSampleHeader(400 + i, h.data(), h.size());
    }
    bank.AddSampleRecord(wav, 400, 0);
    // A fresh synth each time, so every item is sent.
    platform.VirtualMidi().SetWirePacing(false);
    for (int i = 0; i < 8; ++i) {
      DeleteItem(*synth, 3, static_cast<uint16_t>(i));
      DeleteItem(*synth, 1, static_cast<uint16_t>(130 + i));
      DeleteSampleAndHeader(*synth, static_cast<uint16_t>(400 + i));
    }
    platform.VirtualMidi().SetWirePacing(true);
    platform.counting.bytes = 0;
    platform.ClearPauses();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const int16_t result = SendBankToSynth(*synth);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    platform.VirtualMidi().SetWirePacing(false);
    if (result != 0) state.SkipWithError("bank send failed");
    const double wire = static_cast<double>(platform.counting.bytes.load()) * 320e-6;
    wire_total += wire;
    pause_total += static_cast<double>(platform.pause_us) * 1e-6;
    pauses += platform.pauses;
    time_total += seconds;
    state.SetIterationTime(seconds);
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["wire_s"] = wire_total / n;
  state.counters["pauses_s"] = pause_total / n;
  state.counters["pauses"] = static_cast<double>(pauses) / n;
  state.counters["ratio"] = wire_total > 0 ? time_total / (wire_total + pause_total) : 0;
  state.counters["wire_ratio"] = wire_total > 0 ? time_total / wire_total : 0;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BankSendPaced)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sorcom
