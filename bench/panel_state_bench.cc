// What the panel's state read of a full bank costs beside the C calls it needs: a bank of
// 128 programs (each playing a keymap of its own), 128 keymaps and 500 sample headers (each
// with the sample record of a WAV file), read in one pass by the core
// (core::ReadBankState) and by a bare loop of exactly the same exports into plain arrays,
// side by side in one run. Through libsorcom.so as the panel calls it, in whichever mode
// this process runs ($SORCOM_SERVICE=off: the library state in this process; a socket
// path: every call forwarded to sorcomd). Goal: the core at most 1.2 times the bare calls.
//
//   sorcom_panel_state_bench [--fill-only] [benchmark flags]
// --fill-only fills the banks of the service the process reaches and exits (so that a page
// of `sorcom panel` on the same service shows that bank: bench/panel_bench.py).
//
//  - BM_StateRead/{0,1}: the core's read of the scratch bank (0) or of synth 0's bank (1).
//  - BM_BareCalls/{0,1}: the same exports called in a plain loop.
//  - BM_SideBySide/{0,1}: both in every iteration, in turns, with their ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/bank_reads.h"
#include "sorcom/host.h"
#include "sorcom/sorcom.h"

namespace {

namespace core = sorcom_tool::core;

constexpr int kPrograms = 128;
constexpr int kHeaders = 500;
constexpr int kFirstKeymap = 130;

std::vector<uint8_t> Record(uint8_t kind, uint16_t number, const std::string& name,
                            const std::vector<uint8_t>& data) {
  std::vector<uint8_t> r(22 + data.size(), 0);
  r[0] = kind;
  r[2] = number & 0xFF;
  r[3] = number >> 8;
  r[4] = data.size() & 0xFF;
  r[5] = (data.size() >> 8) & 0xFF;
  for (size_t c = 0; c < name.size() && c < 16; ++c) r[6 + c] = static_cast<uint8_t>(name[c]);
  for (size_t d = 0; d < data.size(); ++d) r[22 + d] = data[d];
  return r;
}

// The temporary directory of the WAV file, removed when the process ends (a service
// that outlives it only plays the samples already sent).
std::string g_wav_dir;
void RemoveWav() {
  if (g_wav_dir.empty()) return;
  unlink((g_wav_dir + "/tone.wav").c_str());
  rmdir(g_wav_dir.c_str());
}

// A short 16-bit mono WAV file in a temporary directory, which every sample record names.
std::string MakeWav() {
  static std::string path;
  if (!path.empty()) return path;
  char dir[] = "/tmp/sorcom-panel-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return "";
  g_wav_dir = dir;
  std::atexit(RemoveWav);
  path = std::string(dir) + "/tone.wav";
  const uint32_t frames = 64, bytes = frames * 2;
  std::vector<uint8_t> f = {'R',  'I',  'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V',  'E',  'f', 'm',
                            't',  ' ',  16,  0,   0, 0, 1,  0, 1,   0,   0x22, 0x56, 0,   0,
                            0x44, 0xAC, 0,   0,   2, 0, 16, 0, 'd', 'a', 't',  'a'};
  for (int i = 0; i < 4; ++i) f.push_back(static_cast<uint8_t>(bytes >> (8 * i)));
  for (uint32_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>((i % 16) * 1000 - 8000);
    f.push_back(static_cast<uint8_t>(v & 0xFF));
    f.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  const uint32_t riff = static_cast<uint32_t>(f.size() - 8);
  for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return "";
  std::fwrite(f.data(), 1, f.size(), out);
  std::fclose(out);
  return path;
}

// The scratch bank filled, and copied into synth 0 (which is reset first). Once per
// process; false when it could not be done.
bool Fill() {
  static int done = -1;
  if (done >= 0) return done == 1;
  done = 0;
  if (SORCOMGETSORVELLOSYNTHCOUNT() == 0) return false;
  uint32_t first = 0, second = 0;
  SORCOMREPORTCONFIGURATION(0, &first, &second);  // a large synth takes 1024 headers
  const std::string wav = MakeWav();
  if (wav.empty()) return false;
  SORCOMRESETSCRATCHBANK(core::kScratchBank);
  for (int h = 0; h < kHeaders; ++h) {
    if (SORCOMSENDWAVTOSAMPLESLOTINSCRATCHBANK(core::kScratchBank, wav.c_str(), 60, 0,
                                               static_cast<int16_t>(h), -1) != SORCOM_OK)
      return false;
  }
  for (int p = 0; p < kPrograms; ++p) {
    // Keymap 130 + p plays four headers across the keyboard; program p plays that keymap.
    std::vector<uint8_t> map{0, 127};
    for (int e = 0; e < 4; ++e) {
      const auto header = static_cast<uint16_t>((p * 4 + e) % kHeaders);
      map.insert(map.end(),
                 {static_cast<uint8_t>(31 + 32 * e), 0, static_cast<uint8_t>(header & 0xFF),
                  static_cast<uint8_t>(header >> 8)});
    }
    const auto keymap = static_cast<uint16_t>(kFirstKeymap + p);
    const std::vector<uint8_t> k = Record(1, keymap, "map " + std::to_string(p), map);
    std::vector<uint8_t> layer(20, 0);
    layer[2] = 1;
    layer[4] = 8;
    layer[18] = keymap & 0xFF;
    layer[19] = keymap >> 8;
    const std::vector<uint8_t> prog =
        Record(3, static_cast<uint16_t>(p), "program " + std::to_string(p), layer);
    if (SORCOMINSERTKEYMAPINSCRATCHBANK(core::kScratchBank, k.data(), keymap) != SORCOM_OK ||
        SORCOMINSERTPROGRAMINSCRATCHBANK(core::kScratchBank, prog.data(),
                                         static_cast<int16_t>(p)) != SORCOM_OK)
      return false;
  }
  if (SORCOMCOPYENTIRESCRATCHBANKTOSYNTHBANK(0, core::kScratchBank) != SORCOM_OK) return false;
  done = 1;
  return true;
}

core::BankRef Bank(const benchmark::State& state) {
  return state.range(0) == 0 ? core::BankRef::Scratch() : core::BankRef::Synth(0);
}

bool Ready(benchmark::State& state) {
  if (!Fill()) {
    state.SkipWithError("the bank could not be filled (is a synth reachable?)");
    return false;
  }
  const core::BankCounts c = core::ReadCounts(Bank(state));
  if (c.programs != kPrograms || c.sample_headers != kHeaders) {
    state.SkipWithError("the bank does not hold what was put into it");
    return false;
  }
  return true;
}

void BM_StateRead(benchmark::State& state) {
  if (!Ready(state)) return;
  const core::BankRef b = Bank(state);
  size_t rows = 0;
  for (auto _ : state) {
    const core::BankState s = core::ReadBankState(b);
    rows = s.programs.size() + s.keymaps.size() + s.headers.size();
    benchmark::DoNotOptimize(s);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

// The exports ReadBankState calls, each once, in the same order, into plain arrays.
struct Bare {
  std::vector<uint8_t> names = std::vector<uint8_t>(18 * 1024), room = std::vector<uint8_t>(0xFFFF);
  std::vector<int16_t> sizes = std::vector<int16_t>(1024);
  std::vector<int> facts = std::vector<int>(1024 * 6);
  char file[1024];
  char bank_name[512];
};

size_t BareRead(const core::BankRef& b, Bare& a) {
  std::vector<uint8_t>& names = a.names;
  std::vector<uint8_t>& room = a.room;
  std::vector<int16_t>& sizes = a.sizes;
  std::vector<int>& facts = a.facts;
  char* file = a.file;
  char* bank_name = a.bank_name;
  const int16_t i = b.index;
  const bool scratch = b.scratch;
  size_t rows = 0;
  {
    int sum = scratch ? SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(i) +
                            SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK(i) +
                            SORCOMGETNUMBEROFSAMPLESINSCRATCHBANK(i) + SORCOMISSCRATCHBANKDIRTY(i)
                      : SORCOMGETNUMBEROFPROGRAMSINSYNTH(i) + SORCOMGETNUMBEROFKEYMAPSINSYNTH(i) +
                            SORCOMGETNUMBEROFSAMPLESINSYNTH(i) + SORCOMISSYNTHBANKDIRTY(i);
    if (!scratch) SORCOMGETCURRENTBANKNAME(i, bank_name, sizeof a.bank_name);
    // Programs and keymaps: count, names, and per item its size, mark and record.
    for (int kind = 0; kind < 2; ++kind) {
      const bool programs = kind == 0;
      const int16_t count = scratch ? (programs ? SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(i)
                                                : SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK(i))
                                    : (programs ? SORCOMGETNUMBEROFPROGRAMSINSYNTH(i)
                                                : SORCOMGETNUMBEROFKEYMAPSINSYNTH(i));
      if (count <= 0) continue;
      const int16_t n = scratch
                            ? (programs ? SORCOMGETPROGRAMNAMESANDIDSINSCRATCHBANK(i, names.data())
                                        : SORCOMGETKEYMAPNAMESANDIDSINSCRATCHBANK(i, names.data()))
                            : (programs ? SORCOMGETPROGRAMNAMESANDIDSINSYNTH(i, names.data())
                                        : SORCOMGETKEYMAPNAMESANDIDSINSYNTH(i, names.data()));
      for (int e = 0; e < n; ++e) {
        const auto number = static_cast<int16_t>(names[18 * e] | (names[18 * e + 1] << 8));
        if (programs) {
          sizes[e] = scratch ? SORCOMGETSIZEOFPROGRAMINSCRATCHBANK(i, number)
                             : SORCOMGETSIZEOFPROGRAMINSYNTHBANK(i, number);
          if (!scratch) sum += SORCOMISPROGRAMDIRTY(i, number);
          sum += scratch ? SORCOMGETPROGRAMINSCRATCHBANK(i, room.data(), number)
                         : SORCOMGETPROGRAMINSYNTHBANK(i, room.data(), number);
        } else {
          sizes[e] = scratch ? SORCOMGETSIZEOFKEYMAPINSCRATCHBANK(i, number)
                             : SORCOMGETSIZEOFKEYMAPINSYNTHBANK(i, number);
          if (!scratch) sum += SORCOMISKEYMAPDIRTY(i, number);
          sum += scratch ? SORCOMGETKEYMAPINSCRATCHBANK(i, room.data(), number)
                         : SORCOMGETKEYMAPINSYNTHBANK(i, room.data(), number);
        }
        ++rows;
      }
    }
    // Sample headers: names, and per header its size, mark, record, alias, file origin,
    // usage, rate and, for one from a file, the file, resolution and size.
    const int16_t count =
        scratch ? SORCOMGETNUMBEROFSAMPLESINSCRATCHBANK(i) : SORCOMGETNUMBEROFSAMPLESINSYNTH(i);
    const int16_t n = count <= 0 ? 0
                      : scratch  ? SORCOMGETSAMPLENAMESANDIDSINSCRATCHBANK(i, names.data())
                                 : SORCOMGETSAMPLENAMESANDIDSINSYNTH(i, names.data());
    for (int e = 0; e < n; ++e) {
      const auto h = static_cast<int16_t>(names[18 * e] | (names[18 * e + 1] << 8));
      int* f = &facts[6 * static_cast<size_t>(e)];
      int16_t target = -1;
      if (scratch) {
        sizes[e] = SORCOMGETSIZEOFSAMPLEHDRINSCRATCHBANK(i, h);
        f[0] = SORCOMGETSAMPLEHDRINSCRATCHBANK(i, room.data(), h);
        f[1] = SORCOMISSAMPLEANALIASINSCRATCHBANK(i, h, &target);
        f[2] = SORCOMISSAMPLEEXTERNALINSCRATCHBANK(i, h);
        f[3] = SORCOMGETSAMPLEHDRUSAGECOUNTINSCRATCHBANK(i, h);
        f[4] = static_cast<int>(SORCOMGETSAMPLERATEOFSAMPLEINSCRATCHBANK(i, h));
        if (f[2] != 0) {
          f[5] = SORCOMGETSAMPLEFILENAMEINSCRATCHBANK(i, h, file, sizeof a.file) +
                 SORCOMGETRESOLUTIONOFSAMPLEINSCRATCHBANK(i, h) +
                 static_cast<int>(SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSCRATCHBANK(i, h));
        }
      } else {
        sizes[e] = SORCOMGETSIZEOFSAMPLEHDRINSYNTHBANK(i, h);
        sum += SORCOMISSAMPLEDIRTY(i, h);
        f[0] = SORCOMGETSAMPLEHDRINSYNTHBANK(i, room.data(), h);
        f[1] = SORCOMISSAMPLEANALIASINSYNTH(i, h, &target);
        f[2] = SORCOMISSAMPLEEXTERNALINSYNTH(i, h);
        f[3] = SORCOMGETSAMPLEHDRUSAGECOUNTINSYNTHBANK(i, h);
        f[4] = static_cast<int>(SORCOMGETSAMPLERATEOFSAMPLEINSYNTH(i, h));
        if (f[2] != 0) {
          f[5] = SORCOMGETSAMPLEFILENAMEINSYNTH(i, h, file, sizeof a.file) +
                 SORCOMGETRESOLUTIONOFSAMPLEINSYNTH(i, h) +
                 static_cast<int>(SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSYNTH(i, h));
        }
      }
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(facts.data());
    benchmark::ClobberMemory();
  }
  return rows;
}

void BM_BareCalls(benchmark::State& state) {
  if (!Ready(state)) return;
  const core::BankRef b = Bank(state);
  Bare a;
  size_t rows = 0;
  for (auto _ : state) rows = BareRead(b, a);
  state.counters["rows"] = static_cast<double>(rows);
}

// Both reads in every iteration, in turns (the core's first in one, the bare calls' first
// in the next), each timed: a change in the machine's load falls on both alike. Counters:
// the milliseconds of each per read and their ratio (core / bare).
void BM_SideBySide(benchmark::State& state) {
  if (!Ready(state)) return;
  const core::BankRef b = Bank(state);
  Bare a;
  double core_s = 0, bare_s = 0;
  bool core_first = true;
  for (auto _ : state) {
    for (int k = 0; k < 2; ++k) {
      const bool run_core = (k == 0) == core_first;
      const auto t0 = std::chrono::steady_clock::now();
      if (run_core) {
        const core::BankState s = core::ReadBankState(b);
        benchmark::DoNotOptimize(s);
      } else {
        benchmark::DoNotOptimize(BareRead(b, a));
      }
      const double took =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      (run_core ? core_s : bare_s) += took;
    }
    core_first = !core_first;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["core_ms"] = 1000 * core_s / n;
  state.counters["bare_ms"] = 1000 * bare_s / n;
  state.counters["ratio"] = bare_s > 0 ? core_s / bare_s : 0;
}

BENCHMARK(BM_StateRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SideBySide)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--fill-only") == 0) {
    const bool filled = Fill();
    std::printf("%s\n", filled ? "filled" : "the bank could not be filled");
    return filled ? 0 : 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
