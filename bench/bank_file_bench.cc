// Bank files and the whole-bank read.
//
// BM_WriteBankFile / BM_ReadBankFile: a full bank (512 programs, 512 keymaps, 1024 sample
// headers, 1024 aliases and 1024 sample records) saved (temporary file, fsync, rename)
// and read back. BM_CopyFileLikeCp copies the same file the way cp does (128 KB reads and
// writes; /0 without fsync as cp, /1 with an fsync as the writer makes): the floor to
// compare both with.
//
// BM_ReadBankFromSynth: the full read from an emulated synth holding a full bank;
// BM_ReadExchangesAlone makes the same queries and gets straight through the command
// operations, without the bank, the notifications and the pump: the read's own cost is
// the difference.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <time.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "bankfile/bank_file.h"
#include "bankfile/bank_from_synth.h"
#include "base/library_values.h"
#include "emulator/synth.h"
#include "frame/app.h"
#include "platform/posix_platform.h"
#include "synth/commands.h"
#include "synth/discovery.h"
#include "synth/synth.h"
#include "full_bank.h"

namespace sorcom {
namespace {

using bench::BenchItem;
using bench::kKeymapSize;
using bench::kProgramSize;
using bench::kSampleHeaderSize;

struct BenchDir {
  BenchDir() {
    char pattern[] = "/tmp/sorcom-bench-XXXXXX";
    path = mkdtemp(pattern) != nullptr ? pattern : "/tmp";
  }
  ~BenchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

struct FullBank {
  FullBank() {
    values.RaiseSampleHeaderLimit();
    bench::FillFullBank(bank);
    file = dir.path + "/full.sbf";
    WriteBankFile(file.c_str(), 0, bank, nullptr);
  }
  BenchDir dir;
  LibraryValues values;
  CBank bank{&values};
  std::string file;
};

void BM_WriteBankFile(benchmark::State& state) {
  FullBank full;
  for (auto _ : state) {
    if (!WriteBankFile(full.file.c_str(), 0, full.bank, nullptr)) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(full.file));
}
BENCHMARK(BM_WriteBankFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ReadBankFile(benchmark::State& state) {
  FullBank full;
  CBank read(&full.values);
  for (auto _ : state) {
    if (ReadBankFile(full.file.c_str(), read) != 0) state.SkipWithError("read failed");
  }
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(full.file));
}
BENCHMARK(BM_ReadBankFile)->Unit(benchmark::kMicrosecond)->UseRealTime();

// state.range(0) 1: the copy is also synced to the device, as the bank writer syncs its
// temporary file before renaming it into place.
void BM_CopyFileLikeCp(benchmark::State& state) {
  FullBank full;
  const bool sync = state.range(0) != 0;
  const std::string copy = full.dir.path + "/copy.sbf";
  std::vector<char> buffer(128 * 1024);
  for (auto _ : state) {
    const int in = ::open(full.file.c_str(), O_RDONLY);
    const int out = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ssize_t n;
    while ((n = ::read(in, buffer.data(), buffer.size())) > 0) {
      if (::write(out, buffer.data(), static_cast<size_t>(n)) != n) break;
    }
    if (sync) ::fsync(out);
    ::close(in);
    ::close(out);
  }
  state.SetBytesProcessed(state.iterations() * std::filesystem::file_size(full.file));
}
BENCHMARK(BM_CopyFileLikeCp)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A library instance on the default virtual synth, filled with a full bank.
struct SynthWithBank {
  SynthWithBank() : platform(PosixPlatform::Options{dir.path, dir.path}), app(platform) {
    app.InitInstance();
    TaskGuard guard(app.lock());
    FindSynths(app);
    synth = app.Synth(0);
    emu = platform.VirtualMidi().EmulatedSynth(0);
    if (synth == nullptr || emu == nullptr) return;
    for (int i = 0; i < 512; ++i) {
      emu->PutRamItem(BenchItem(3, i, kProgramSize));
      emu->PutRamItem(BenchItem(1, i, kKeymapSize));
      emu->PutRamItem(BenchItem(2, i, kSampleHeaderSize));
    }
  }
  bool Ready(benchmark::State& state) {
    if (synth == nullptr || emu == nullptr) state.SkipWithError("no virtual synth");
    return synth != nullptr && emu != nullptr;
  }
  BenchDir dir;
  PosixPlatform platform;
  CSorcomApp app;
  CSynth* synth = nullptr;
  sorcom_emu::Synth* emu = nullptr;
};

// The queries and gets of a full read, made directly.
void ExchangesOfAFullRead(SynthWithBank& s) {
  static std::vector<uint8_t> block(kItemHeaderSize + 4096);
  for (uint8_t kind : {uint8_t{3}, uint8_t{1}, uint8_t{2}}) {
    for (int slot = 0; slot < 512; ++slot) {
      const int32_t size = QueryItem(*s.synth, kind, static_cast<uint16_t>(slot));
      if (size > 0) GetItem(*s.synth, kind, static_cast<uint16_t>(slot), block.data(), size);
    }
  }
}

void BM_ReadBankFromSynth(benchmark::State& state) {
  SynthWithBank s;
  if (!s.Ready(state)) return;
  TaskGuard guard(s.app.lock());
  for (auto _ : state) {
    s.synth->m_bank.Clear();
    ReadBankFromSynth(s.app, 0);
    s.emu->ClearLog();
  }
}
BENCHMARK(BM_ReadBankFromSynth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadExchangesAlone(benchmark::State& state) {
  SynthWithBank s;
  if (!s.Ready(state)) return;
  TaskGuard guard(s.app.lock());
  for (auto _ : state) {
    ExchangesOfAFullRead(s);
    s.emu->ClearLog();
  }
}
BENCHMARK(BM_ReadExchangesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The two in turn within every iteration, so a machine whose speed drifts slows both
// alike; the counters give the read's time over its exchanges' (wall and this thread's
// CPU).
void BM_ReadOverItsExchanges(benchmark::State& state) {
  SynthWithBank s;
  if (!s.Ready(state)) return;
  TaskGuard guard(s.app.lock());
  double read_wall = 0, read_cpu = 0, alone_wall = 0, alone_cpu = 0;
  for (auto _ : state) {
    s.synth->m_bank.Clear();
    double w = Seconds(CLOCK_MONOTONIC), c = Seconds(CLOCK_THREAD_CPUTIME_ID);
    ReadBankFromSynth(s.app, 0);
    read_wall += Seconds(CLOCK_MONOTONIC) - w;
    read_cpu += Seconds(CLOCK_THREAD_CPUTIME_ID) - c;
    s.emu->ClearLog();
    w = Seconds(CLOCK_MONOTONIC);
    c = Seconds(CLOCK_THREAD_CPUTIME_ID);
    ExchangesOfAFullRead(s);
    alone_wall += Seconds(CLOCK_MONOTONIC) - w;
    alone_cpu += Seconds(CLOCK_THREAD_CPUTIME_ID) - c;
    s.emu->ClearLog();
  }
  state.counters["wall_ratio"] = alone_wall > 0 ? read_wall / alone_wall : 0;
  state.counters["cpu_ratio"] = alone_cpu > 0 ? read_cpu / alone_cpu : 0;
}
BENCHMARK(BM_ReadOverItsExchanges)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
}  // namespace sorcom
