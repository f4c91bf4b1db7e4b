// The sample download of a 1 MB and a 100 MB mono 16-bit WAV file, each in a process of
// its own, against `cat file > /dev/null` on the same file.
//
// BM_SampleDownload/<MB>: the whole DownloadSampleData (free-memory report, header, 4096-
// byte blocks read straight into the transmit buffer, trailer, notifications and pumps).
// The synth on the far side answers the free-memory report and swallows the stream, so
// what is measured is the library's own reading and sending (the emulated synth would
// otherwise keep the whole stream in memory). Counters: MB_per_s, and peak_rss_kb, the
// child's peak resident set (getrusage). The goal: the 100 MB download's peak at most
// 1 MB (1024 kB) above the 1 MB download's, and at least half of cat's throughput.
//
// BM_CatToDevNull/<MB>: `cat file > /dev/null` on the same file, as a whole process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/coding.h"
#include "emulator/synth.h"
#include "forwarding_midi.h"
#include "frame/app.h"
#include "platform/posix_platform.h"
#include "sample/sample_download.h"
#include "synth/discovery.h"
#include "synth/synth.h"
#include "wave/wave_file.h"

namespace sorcom {
namespace {

// Passes everything to the virtual devices except the main output's transmissions other
// than the free-memory report, which it counts and drops.
class SwallowingMidi : public ForwardingMidi {
 public:
  using ForwardingMidi::ForwardingMidi;
  uint16_t LongMsg(MidiHandle h, const uint8_t* data, size_t size) override {
    if (size >= 5 && data[0] == 0xF0 && data[4] == 0x0C) return inner_.LongMsg(h, data, size);
    swallowed += size;
    return kMmNoError;
  }
  uint64_t swallowed = 0;
};

class BenchPlatform : public PosixPlatform {
 public:
  explicit BenchPlatform(const std::string& dir)
      : PosixPlatform(Options{dir, dir}), swallowing(VirtualMidi()) {}
  MidiSystem& Midi() override { return swallowing; }
  SwallowingMidi swallowing;
};

std::string BenchDir() {
  static const std::string dir = [] {
    std::string d = (std::filesystem::temp_directory_path() / "sorcom-sample-bench").string();
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// A mono 16-bit 44100 Hz WAV file of `megabytes` MB of data.
std::string WavFile(int megabytes) {
  const std::string path = BenchDir() + "/" + std::to_string(megabytes) + "mb.wav";
  const uint32_t data = static_cast<uint32_t>(megabytes) << 20;
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == data + 44u) return path;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  uint8_t h[44] = {'R',  'I', 'F', 'F', 0,  0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
                   ' ',  16,  0,   0,   0,  1, 0,   1,   0,   0x44, 0xAC, 0,   0,   0x88, 0x58,
                   0x01, 0,   2,   0,   16, 0, 'd', 'a', 't', 'a',  0,    0,   0,   0};
  EncodeFixed32(h + 4, data + 36);
  EncodeFixed32(h + 40, data);
  std::fwrite(h, 1, sizeof h, f);
  std::vector<uint8_t> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  for (int i = 0; i < megabytes; ++i) std::fwrite(block.data(), 1, block.size(), f);
  std::fclose(f);
  return path;
}

struct ChildResult {
  double seconds = 0;
  long peak_rss_kb = 0;
  int ok = 0;
};

// Runs one download in a fresh process; its time, peak resident set and outcome.
ChildResult DownloadInChild(const std::string& wav) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ChildResult r;
    {
      const std::string dir = BenchDir() + "/ini-" + std::to_string(getpid());
      std::filesystem::create_directories(dir);
      BenchPlatform platform(dir);
      platform.VirtualMidi().EmulatedSynth(0)->set_memory_sizes(1 << 20, 0xFFFFFFF0u);
      CSorcomApp app(platform);
      app.InitInstance();
      TaskGuard guard(app.lock());
      FindSynths(app);
      CSynth* synth = app.Synth(0);
      CWaveFile wave(wav);
      const auto start = std::chrono::steady_clock::now();
      r.ok = synth != nullptr && DownloadSampleData(wave, 400, 1, 0, 100, *synth);
      r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::filesystem::remove_all(dir);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    r.peak_rss_kb = usage.ru_maxrss;
    (void)!write(fds[1], &r, sizeof r);
    _exit(0);
  }
  close(fds[1]);
  ChildResult r;
  if (read(fds[0], &r, sizeof r) != sizeof r) r = {};
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return r;
}

void BM_SampleDownload(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  const std::string wav = WavFile(mb);
  long peak = 0;
  for (auto _ : state) {
    const ChildResult r = DownloadInChild(wav);
    if (!r.ok) state.SkipWithError("download failed");
    state.SetIterationTime(r.seconds);
    peak = std::max(peak, r.peak_rss_kb);
  }
  state.counters["peak_rss_kb"] = static_cast<double>(peak);
  state.SetBytesProcessed(state.iterations() * (int64_t{mb} << 20));
}
BENCHMARK(BM_SampleDownload)->Arg(1)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CatToDevNull(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  const std::string command = "cat '" + WavFile(mb) + "' > /dev/null";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t{mb} << 20));
}
BENCHMARK(BM_CatToDevNull)->Arg(1)->Arg(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sorcom
