// The sample download of a mono 16-bit WAV file into a synth that receives it, beside the
// floors of the same work.
//
// BM_SampleDownload/<MB> (1, 10, 100 MB): the whole DownloadSampleData (free-memory
// report, header, 4096-byte blocks read straight into the transmit buffer, trailer,
// notifications, pumps and the pause after it) into the emulated synth on the virtual
// devices, which takes every block into its sample memory. Each download runs in a
// process of its own, into a synth that held the same sample before and cleared its
// memory since (as a synth that has been in use: its sample memory is there already).
// Counters: bytes_per_second; peak_rss_kb, that process's peak resident set;
// over_sample_kb, that peak less the resident set before the synth took any sample and
// less the sample itself: what the download and the synth hold besides the sample, which
// must stay bounded whatever the size.
// BM_SampleDownloadFirst/<MB>: the same into a synth that never took a sample, whose
// memory the kernel hands out (and clears) page by page as the sample comes.
// BM_CatToDevNull/<MB>: `cat file > /dev/null` on the same file, as a whole process: the
// floor of the in-process download (goal: at least half of its throughput).
// BM_ReadIntoFreshMemory/<MB>: a second floor, what any receiver that keeps the sample
// must do at least: the file's data read as cat reads it, into fresh memory of the
// sample's size (the kind the emulated synth keeps samples in), in a fresh process. Its
// gap to cat is the cost of fresh memory (the kernel clears every page it hands out).
//
// BM_SampleDownloadPty/<MB> (1, 10 MB): the same download through the raw MIDI backend to
// sorcom-synth on a pseudo-terminal, which takes it into its own emulated synth.
// BM_PtyFloor/<MB>: the same bytes in the same writes (the 12-byte header, 4096-byte
// blocks, the 17-byte trailer) through a bare pseudo-terminal in raw mode, to a process
// that reads them and does nothing with them.
//
// scripts/bench-download runs them interleaved and prints the ratios.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/coding.h"
#include "emulator/sample_bytes.h"
#include "emulator/synth.h"
#include "frame/app.h"
#include "platform/posix_platform.h"
#include "sample/sample_download.h"
#include "support/synth_process.h"
#include "support/temp_dir.h"
#include "synth/discovery.h"
#include "synth/synth.h"
#include "wave/wave_file.h"

namespace sorcom {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint16_t kNumber = 400;
constexpr size_t kBlock = 4096;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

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

long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct ChildResult {
  double seconds = 0;
  long peak_rss_kb = 0;
  long before_kb = 0;
  int ok = 0;
};

// Runs one download into the emulated synth in a fresh process; its time, memory and
// outcome. `again`: the timed download follows one of the same sample, whose memory the
// synth then cleared (the memory before it is measured before that first one).
ChildResult DownloadInChild(const std::string& wav, uint64_t bytes, bool again) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ChildResult r;
    {
      const std::string dir = BenchDir() + "/ini-" + std::to_string(getpid());
      std::filesystem::create_directories(dir);
      PosixPlatform platform(PosixPlatform::Options{dir, dir});
      platform.VirtualMidi().EmulatedSynth(0)->set_memory_sizes(1 << 20, 0xFFFFFFF0u);
      CSorcomApp app(platform);
      app.InitInstance();
      TaskGuard guard(app.lock());
      FindSynths(app);
      CSynth* synth = app.Synth(0);
      CWaveFile wave(wav);
      r.before_kb = ResidentKb();
      if (again && synth != nullptr) {
        // A synth that has held a sample this large before: its memory is in use already.
        CWaveFile first(wav);
        if (!DownloadSampleData(first, kNumber, 1, 0, 100, *synth)) synth = nullptr;
        platform.VirtualMidi().EmulatedSynth(0)->ClearMemory();
      }
      const auto start = Clock::now();
      r.ok = synth != nullptr && DownloadSampleData(wave, kNumber, 1, 0, 100, *synth);
      r.seconds = Seconds(start);
      const auto kept =
          platform.VirtualMidi().EmulatedSynth(0)->CopySampleData(kNumber, nullptr, 0);
      if (!kept || *kept != bytes) r.ok = 0;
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

void RunSampleDownload(benchmark::State& state, bool again) {
  const int mb = static_cast<int>(state.range(0));
  const std::string wav = WavFile(mb);
  const uint64_t bytes = uint64_t{static_cast<unsigned>(mb)} << 20;
  long peak = 0, over = 0;
  for (auto _ : state) {
    const ChildResult r = DownloadInChild(wav, bytes, again);
    if (!r.ok) state.SkipWithError("the download failed or the synth does not hold the sample");
    state.SetIterationTime(r.seconds);
    peak = std::max(peak, r.peak_rss_kb);
    over = std::max(over, r.peak_rss_kb - r.before_kb - static_cast<long>(bytes >> 10));
  }
  state.counters["peak_rss_kb"] = static_cast<double>(peak);
  state.counters["over_sample_kb"] = static_cast<double>(over);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_SampleDownload(benchmark::State& state) { RunSampleDownload(state, true); }
BENCHMARK(BM_SampleDownload)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SampleDownloadFirst(benchmark::State& state) { RunSampleDownload(state, false); }
BENCHMARK(BM_SampleDownloadFirst)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_CatToDevNull(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  const std::string command = "cat '" + WavFile(mb) + "' > /dev/null";
  for (auto _ : state) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("cat failed");
    state.SetIterationTime(Seconds(start));
  }
  state.SetBytesProcessed(state.iterations() * (int64_t{mb} << 20));
}
BENCHMARK(BM_CatToDevNull)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What any receiver that keeps the sample must do at least, in a fresh process as the
// download runs: read the file's data, as cat does, into fresh memory of the sample's
// size, the same kind of memory the emulated synth keeps its samples in.
double ReadIntoFreshMemoryInChild(const std::string& wav, size_t bytes) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    double seconds = 0;
    const int fd = open(wav.c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<uint8_t> chunk(128 << 10);
    const auto start = Clock::now();
    sorcom_emu::SampleBytes sample = sorcom_emu::SampleBytes::WithRoom(bytes);
    bool ok = fd >= 0 && lseek(fd, 44, SEEK_SET) == 44;
    while (ok && sample.size() < bytes) {
      const ssize_t n = read(fd, chunk.data(), std::min(chunk.size(), bytes - sample.size()));
      ok = n > 0;
      if (ok) sample.Append(chunk.data(), static_cast<size_t>(n));
    }
    seconds = ok ? Seconds(start) : 0;
    (void)!write(fds[1], &seconds, sizeof seconds);
    _exit(0);
  }
  close(fds[1]);
  double seconds = 0;
  if (read(fds[0], &seconds, sizeof seconds) != sizeof seconds) seconds = 0;
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  return seconds;
}

void BM_ReadIntoFreshMemory(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  const std::string wav = WavFile(mb);
  const size_t bytes = size_t{static_cast<unsigned>(mb)} << 20;
  for (auto _ : state) {
    const double seconds = ReadIntoFreshMemoryInChild(wav, bytes);
    if (seconds <= 0) state.SkipWithError("the read failed");
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ReadIntoFreshMemory)
    ->Arg(1)
    ->Arg(10)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- Over a pseudo-terminal ----

// The library with its one synth behind the raw MIDI backend, sorcom-synth on ptys.
struct PtyRig {
  PtyRig() : platform(PosixPlatform::Options{dir.path(), dir.path()}), app(platform) {
    std::string error;
    if (!process.Start(
            {"--pty", "--map=" + dir.File("sorcom-midi.ini"), "--memory=262144,268435456"},
            &error)) {
      problem = error;
      return;
    }
    platform.ChooseMidiBackend("alsa");
    app.InitInstance();
    guard = std::make_unique<TaskGuard>(app.lock());
    FindSynths(app);
    synth = app.Synth(0);
    if (synth == nullptr) problem = "no synth was found";
  }

  testing::TempDir dir;
  testing::SynthProcess process;
  PosixPlatform platform;
  CSorcomApp app;
  std::unique_ptr<TaskGuard> guard;
  CSynth* synth = nullptr;
  std::string problem;
};

void BM_SampleDownloadPty(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  const std::string wav = WavFile(mb);
  PtyRig rig;
  if (!rig.problem.empty()) {
    state.SkipWithError(rig.problem.c_str());
    return;
  }
  for (auto _ : state) {
    CWaveFile wave(wav);
    const auto start = Clock::now();
    const bool ok = DownloadSampleData(wave, kNumber, 1, 0, 100, *rig.synth);
    state.SetIterationTime(Seconds(start));
    if (!ok) state.SkipWithError("the download failed");
  }
  // The synth took every stream whole: nothing it logged was discarded.
  bool answered = false;
  for (const testing::SynthLogEntry& e : rig.process.Log(&answered)) {
    if (e.discarded) state.SkipWithError("the synth discarded a message");
  }
  if (!answered) state.SkipWithError("the synth gave no log");
  state.SetBytesProcessed(state.iterations() * (int64_t{mb} << 20));
}
BENCHMARK(BM_SampleDownloadPty)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// Writes all of `data` to a non-blocking descriptor, waiting in poll() when it is full.
bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 5000) <= 0) return false;
  }
  return true;
}

void MakeRaw(int fd) {
  termios raw{};
  if (tcgetattr(fd, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
  }
}

void BM_PtyFloor(benchmark::State& state) {
  const int mb = static_cast<int>(state.range(0));
  const size_t data = size_t{static_cast<unsigned>(mb)} << 20;
  const size_t total = 12 + data + 17;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  MakeRaw(master);
  const int writer = open(ptsname(master), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (writer < 0) {
    state.SkipWithError("the pseudo-terminal does not open");
    close(master);
    return;
  }
  MakeRaw(writer);
  // The reader: a process of its own that takes `total` bytes per round and says so.
  int ack[2];
  if (pipe2(ack, O_CLOEXEC) != 0) return;
  const pid_t reader = fork();
  if (reader == 0) {
    close(writer);
    std::vector<uint8_t> buffer(1 << 16);
    for (;;) {
      size_t got = 0;
      while (got < total) {
        const ssize_t n = read(master, buffer.data(), buffer.size());
        if (n <= 0) _exit(0);
        got += static_cast<size_t>(n);
      }
      if (write(ack[1], "1", 1) != 1) _exit(0);
    }
  }
  close(ack[1]);
  std::vector<uint8_t> header(12, 0x01), block(kBlock, 0x5A), trailer(17, 0);
  header[0] = 0xF0;
  trailer[16] = 0xF7;
  for (auto _ : state) {
    const auto start = Clock::now();
    bool ok = WriteAll(writer, header.data(), header.size());
    for (size_t left = data; ok && left > 0; left -= std::min(left, kBlock)) {
      ok = WriteAll(writer, block.data(), std::min(left, kBlock));
    }
    ok = ok && WriteAll(writer, trailer.data(), trailer.size());
    state.SetIterationTime(Seconds(start));
    char byte;
    if (!ok || read(ack[0], &byte, 1) != 1) {
      state.SkipWithError("the bare pseudo-terminal failed");
      break;
    }
  }
  close(writer);
  close(master);
  close(ack[0]);
  kill(reader, SIGTERM);
  waitpid(reader, nullptr, 0);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data));
}
BENCHMARK(BM_PtyFloor)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sorcom
