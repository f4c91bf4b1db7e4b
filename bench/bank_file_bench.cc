// Bank files and the whole-bank read.
//
// BM_WriteBankFile / BM_ReadBankFile: a full bank (512 programs, 512 keymaps, 1024 sample
// headers, 1024 aliases and 1024 sample records) saved (temporary file, fsync, rename)
// and read back. BM_CopyFileLikeCp copies the same file the way cp does (128 KB reads and
// writes; /0 without fsync as cp, /1 with an fsync as the writer makes): the floor to
// compare both with.
//
// BM_WriteOverCpSync: the save of a full bank beside its floor, in turn within every
// iteration: `cp` of the same file's bytes followed by an fsync of the copy, done two
// ways: over an existing copy (cp truncates it and writes in place) and as a replacing
// writer must, into a new file then renamed over the old one (a new inode each time,
// the old one freed). The counters give the save's wall and CPU time (this thread's,
// system calls included) over each floor's; the min and max rows come with
// --benchmark_repetitions. Each step starts once the file system has committed everything
// before it.
//
// BM_ReadBankFromSynth: the full read from an emulated synth holding a full bank;
// BM_ReadExchangesAlone makes the same queries and gets straight through the command
// operations, without the bank, the notifications and the pump: the read's own cost is
// the difference.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
#include "full_bank.h"
#include "platform/posix_platform.h"
#include "synth/commands.h"
#include "synth/discovery.h"
#include "synth/synth.h"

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
    if (!WriteBankFile(full.file.c_str(), 0, full.bank, nullptr))
      state.SkipWithError("write failed");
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

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Copies `from` to `to` as cp does (128 KB reads and writes) and fsyncs the copy. With
// `fresh` the copy is a new file (created exclusively, gone first if there) renamed over
// `target`; otherwise `to` is truncated and written in place. False on any failure.
bool CopyAndSync(const std::string& from, const std::string& to, const std::string& target,
                 bool fresh, std::vector<char>& buffer) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int flags =
      fresh ? O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  const int out = in >= 0 ? ::open(to.c_str(), flags, 0644) : -1;
  bool ok = out >= 0;
  ssize_t n = 0;
  while (ok && (n = ::read(in, buffer.data(), buffer.size())) > 0) {
    ok = ::write(out, buffer.data(), static_cast<size_t>(n)) == n;
  }
  ok = ok && n == 0 && ::fsync(out) == 0;
  if (out >= 0) ok = ::close(out) == 0 && ok;
  if (in >= 0) ::close(in);
  if (fresh && out >= 0) ok = ok && ::rename(to.c_str(), target.c_str()) == 0;
  if (fresh && !ok) ::unlink(to.c_str());
  return ok;
}

void BM_WriteOverCpSync(benchmark::State& state) {
  FullBank full;
  const std::string source = full.dir.path + "/source.sbf";
  const std::string in_place = full.dir.path + "/in-place.sbf";
  const std::string temp = full.dir.path + "/.replaced.tmp";
  const std::string replaced = full.dir.path + "/replaced.sbf";
  std::vector<char> buffer(128 * 1024);
  if (!WriteBankFile(source.c_str(), 0, full.bank, nullptr) ||
      !CopyAndSync(source, replaced, replaced, false, buffer)) {
    state.SkipWithError("setup failed");
    return;
  }
  double save_wall = 0, save_cpu = 0, cp_wall = 0, cp_cpu = 0, new_wall = 0, new_cpu = 0;
  // Each step starts from a file system with nothing left to commit (an untimed syncfs):
  // otherwise a step's fsync also commits what the step before it left behind (the file a
  // rename freed, say), and each side is charged some of the other's work.
  const int dir_fd = ::open(full.dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  auto timed = [dir_fd](double& wall, double& cpu, auto&& work) {
    if (dir_fd >= 0) ::syncfs(dir_fd);
    const double w = Seconds(CLOCK_MONOTONIC), c = Seconds(CLOCK_THREAD_CPUTIME_ID);
    const bool ok = work();
    wall += Seconds(CLOCK_MONOTONIC) - w;
    cpu += Seconds(CLOCK_THREAD_CPUTIME_ID) - c;
    return ok;
  };
  for (auto _ : state) {
    const bool ok =
        timed(save_wall, save_cpu,
              [&] { return WriteBankFile(full.file.c_str(), 0, full.bank, nullptr); }) &&
        timed(cp_wall, cp_cpu,
              [&] { return CopyAndSync(source, in_place, in_place, false, buffer); }) &&
        timed(new_wall, new_cpu, [&] { return CopyAndSync(source, temp, replaced, true, buffer); });
    if (!ok) {
      state.SkipWithError("a write failed");
      break;
    }
  }
  if (dir_fd >= 0) ::close(dir_fd);
  const double n = static_cast<double>(state.iterations());
  state.counters["save_us"] = save_wall / n * 1e6;
  state.counters["save_cpu_us"] = save_cpu / n * 1e6;
  state.counters["cp_sync_us"] = cp_wall / n * 1e6;
  state.counters["cp_sync_cpu_us"] = cp_cpu / n * 1e6;
  state.counters["cp_new_sync_us"] = new_wall / n * 1e6;
  state.counters["cp_new_sync_cpu_us"] = new_cpu / n * 1e6;
  state.counters["wall_ratio"] = cp_wall > 0 ? save_wall / cp_wall : 0;
  state.counters["cpu_ratio"] = cp_cpu > 0 ? save_cpu / cp_cpu : 0;
  state.counters["new_wall_ratio"] = new_wall > 0 ? save_wall / new_wall : 0;
  state.counters["new_cpu_ratio"] = new_cpu > 0 ? save_cpu / new_cpu : 0;
}
double MinOf(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
double MaxOf(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}
BENCHMARK(BM_WriteOverCpSync)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->ComputeStatistics("min", MinOf)
    ->ComputeStatistics("max", MaxOf);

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
