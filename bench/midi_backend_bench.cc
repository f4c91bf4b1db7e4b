// The MIDI backends side by side:
//  - BM_BackendQuery/<backend>: one item query (QueryItem) from the library to the synth
//    and its reply back, through the virtual devices, through JACK (a dummy JACK server
//    with sorcom-synth as a program on it) and through the raw MIDI backend's byte-stream
//    devices (sorcom-synth on pseudo-terminals);
//  - BM_BackendIdleCpu/<backend>: the process CPU time used while the synth's ports stay
//    open and nothing is sent, as a share of the wall time ("cpu_share"); the backends wait
//    in blocking calls, so it must stay near zero (JACK's share is the library client's
//    process callback, which the server runs every period).
//  - BM_BackendJackPeriods/<frames>: the same query through JACK on a dummy server of its
//    own with periods of 64 to 1024 frames, beside BM_BackendJackFloor/<frames>: the
//    same request bytes sent to the same sorcom-synth by two bare JACK clients (one
//    sending, one receiving, nothing else in their process callbacks), which takes two
//    periods: the request goes out in the period after it is asked for, the reply in the
//    one after that. Counters: period_us, and periods, the mean time of a query in
//    periods.
//  - BM_BackendRemoteQuery and BM_BackendRemoteFloor: the same two across a network link,
//    with sorcom-synth on another JACK server that netjack joins to the library's, as
//    scripts/bench-netjack sets them up (the link's latency setting L is the label);
//    the floor is 2 + L periods. BM_BackendRemoteBankRead: a whole bank read (1,536
//    queries and the gets of what the synth holds) across the same link, one per
//    iteration. Without that setup they report an error.
// A backend that cannot be set up here is reported as an error, not measured.
#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <semaphore.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bankfile/bank_from_synth.h"
#include "frame/app.h"
#include "platform/posix_platform.h"
#include "platform/task_lock.h"
#include "support/synth_process.h"
#include "support/temp_dir.h"
#include "synth/commands.h"
#include "synth/discovery.h"
#include "synth/pack7.h"
#include "synth/synth.h"

namespace sorcom {
namespace {

enum Backend : int64_t { kVirtual = 0, kJack = 1, kRaw = 2, kRemoteJack = 3 };

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A library instance whose one synth sits behind the given backend.
struct Rig {
  explicit Rig(Backend backend, int frames = 0)
      : platform(PosixPlatform::Options{dir.path(), dir.path()}), app(platform) {
    if (backend == kRemoteJack) {
      const std::optional<testing::RemoteJack> remote = testing::RemoteJackFromEnvironment();
      jack = std::make_unique<testing::JackServer>();
      std::string error;
      if (!remote) {
        problem = "no remote JACK server is set up (scripts/bench-netjack)";
        return;
      }
      if (!jack->problem().empty() ||
          !process.StartRemote({}, "sorcom-bench-synth", *remote, &error)) {
        problem = jack->problem().empty() ? error : jack->problem();
        return;
      }
      platform.ChooseMidiBackend("jack");
      app.InitInstance();
      guard = std::make_unique<TaskGuard>(app.lock());
      FindSynths(app);
      synth = app.Synth(0);
      if (synth == nullptr) problem = "no synth was found across the link";
      return;
    }
    if (backend == kJack) {
      jack = frames > 0 ? std::make_unique<testing::JackServer>(frames)
                        : std::make_unique<testing::JackServer>();
      if (!jack->problem().empty()) {
        problem = jack->problem();
        return;
      }
    }
    if (backend != kVirtual) {
      std::string error;
      const std::vector<std::string> wire =
          backend == kJack
              ? std::vector<std::string>{"--jack=sorcom-bench-synth"}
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

// Each iteration one query the synth answers "no item"; the seconds the queries took, or
// a negative number once one went unanswered (the benchmark is then skipped).
double TimedQueries(benchmark::State& state, Rig& rig) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int32_t answer = QueryItem(*rig.synth, 1, 140);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (answer != -1) {
      state.SkipWithError("the synth did not answer");
      return -1;
    }
  }
  return seconds;
}

void BM_BackendQuery(benchmark::State& state) {
  Rig rig(static_cast<Backend>(state.range(0)));
  state.SetLabel(Name(state.range(0)));
  if (!rig.problem.empty()) {
    state.SkipWithError(rig.problem.c_str());
    return;
  }
  TimedQueries(state, rig);
}
BENCHMARK(BM_BackendQuery)->Arg(kVirtual)->Arg(kJack)->Arg(kRaw)->Unit(benchmark::kMicrosecond);

constexpr double kJackRate = 48000;  // the servers' sample rate

void ReportPeriods(benchmark::State& state, double seconds, double frames = 0) {
  const double period = (frames > 0 ? frames : static_cast<double>(state.range(0))) / kJackRate;
  state.counters["period_us"] = period * 1e6;
  state.counters["periods"] =
      state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) / period : 0;
}

void BM_BackendJackPeriods(benchmark::State& state) {
  Rig rig(kJack, static_cast<int>(state.range(0)));
  if (!rig.problem.empty()) {
    state.SkipWithError(rig.problem.c_str());
    return;
  }
  const double seconds = TimedQueries(state, rig);
  if (seconds < 0) return;
  ReportPeriods(state, seconds);
}
BENCHMARK(BM_BackendJackPeriods)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// Two bare JACK clients: the sender's callback puts the request into its period when one
// is asked for; the receiver's posts `answered` when an event ends in F7.
struct BareClients {
  jack_client_t* out = nullptr;
  jack_client_t* in = nullptr;
  jack_port_t* out_port = nullptr;
  jack_port_t* in_port = nullptr;
  std::vector<uint8_t> request;
  size_t piece = 0;  // the request goes out cut into events of this size (0: whole)
  std::atomic<bool> asked{false};
  sem_t answered;

  BareClients() { sem_init(&answered, 0, 0); }
  ~BareClients() {
    for (jack_client_t* c : {out, in}) {
      if (c != nullptr) jack_deactivate(c);
    }
    for (jack_client_t* c : {out, in}) {
      if (c != nullptr) jack_client_close(c);
    }
    sem_destroy(&answered);
  }
  static int Send(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<BareClients*>(arg);
    void* buffer = jack_port_get_buffer(self->out_port, frames);
    jack_midi_clear_buffer(buffer);
    if (self->asked.exchange(false)) {
      const size_t size = self->request.size();
      const size_t piece = self->piece > 0 ? self->piece : size;
      for (size_t at = 0; at < size; at += piece) {
        jack_midi_event_write(buffer, 0, self->request.data() + at, std::min(piece, size - at));
      }
    }
    return 0;
  }
  static int Receive(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<BareClients*>(arg);
    void* buffer = jack_port_get_buffer(self->in_port, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t k = 0; k < count; ++k) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, k) == 0 && event.size > 0 &&
          event.buffer[event.size - 1] == 0xF7) {
        sem_post(&self->answered);
      }
    }
    return 0;
  }
  // False with `problem` set when the clients cannot be made or connected.
  bool Start(const std::string& synth_main, const std::string& synth_replies,
             std::string* problem) {
    jack_status_t status{};
    out = jack_client_open("floor-out", JackNoStartServer, &status);
    in = jack_client_open("floor-in", JackNoStartServer, &status);
    if (out == nullptr || in == nullptr) {
      *problem = "the bare JACK clients could not be opened";
      return false;
    }
    out_port = jack_port_register(out, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    in_port = jack_port_register(in, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(out, &BareClients::Send, this);
    jack_set_process_callback(in, &BareClients::Receive, this);
    if (out_port == nullptr || in_port == nullptr || jack_activate(out) != 0 ||
        jack_activate(in) != 0 ||
        jack_connect(out, jack_port_name(out_port), synth_main.c_str()) != 0 ||
        jack_connect(in, synth_replies.c_str(), jack_port_name(in_port)) != 0) {
      *problem = "the bare JACK clients could not be connected to sorcom-synth";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the graph takes them in
    return true;
  }
  // One request and its reply; false when none came within a second.
  bool RoundTrip() {
    asked = true;
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 1;
    while (sem_timedwait(&answered, &deadline) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }
};

void BM_BackendJackFloor(benchmark::State& state) {
  testing::JackServer jack(static_cast<int>(state.range(0)));
  if (!jack.problem().empty()) {
    state.SkipWithError(jack.problem().c_str());
    return;
  }
  testing::SynthProcess process;
  std::string problem;
  if (!process.Start({"--jack=sorcom-bench-synth"}, &problem)) {
    state.SkipWithError(problem.c_str());
    return;
  }
  BareClients bare;
  // The library's query of keymap 140: its 24-byte selector packed into 28 bytes.
  uint8_t selector[24] = {1, 0, 140, 0};
  bare.request = {0xF0, 0x07, 0x21, 0x01, 0x01};
  bare.request.resize(5 + 28);
  Pack7(selector, bare.request.data() + 5, sizeof selector);
  bare.request.push_back(0xF7);
  if (!bare.Start(process.Port("main"), process.Port("replies"), &problem)) {
    state.SkipWithError(problem.c_str());
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool answered = bare.RoundTrip();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!answered) {
      state.SkipWithError("the synth did not answer");
      return;
    }
  }
  ReportPeriods(state, seconds);
}
BENCHMARK(BM_BackendJackFloor)
    ->Arg(64)
    ->Arg(128)
    ->Arg(256)
    ->Arg(1024)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The period of the library's JACK server, in frames (0 when none answers).
double ServerFrames() {
  jack_status_t status{};
  jack_client_t* probe = jack_client_open("sorcom-bench-probe", JackNoStartServer, &status);
  if (probe == nullptr) return 0;
  const double frames = jack_get_buffer_size(probe);
  jack_client_close(probe);
  return frames;
}

std::string LinkLabel() {
  const char* latency = std::getenv("SORCOM_BENCH_LINK");
  return latency != nullptr ? latency : "";
}

void BM_BackendRemoteQuery(benchmark::State& state) {
  Rig rig(kRemoteJack);
  state.SetLabel(LinkLabel());
  if (!rig.problem.empty()) {
    state.SkipWithError(rig.problem.c_str());
    return;
  }
  const double seconds = TimedQueries(state, rig);
  if (seconds < 0) return;
  ReportPeriods(state, seconds, ServerFrames());
}
BENCHMARK(BM_BackendRemoteQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BackendRemoteFloor(benchmark::State& state) {
  state.SetLabel(LinkLabel());
  const std::optional<testing::RemoteJack> remote = testing::RemoteJackFromEnvironment();
  const char* link_out = std::getenv("SORCOM_BENCH_LINK_OUT");
  const char* link_in = std::getenv("SORCOM_BENCH_LINK_IN");
  if (!remote || link_out == nullptr || link_in == nullptr) {
    state.SkipWithError("no remote JACK server is set up (scripts/bench-netjack)");
    return;
  }
  testing::SynthProcess process;
  std::string problem;
  if (!process.StartRemote({}, "sorcom-bench-synth", *remote, &problem)) {
    state.SkipWithError(problem.c_str());
    return;
  }
  BareClients bare;
  uint8_t selector[24] = {1, 0, 140, 0};
  bare.request = {0xF0, 0x07, 0x21, 0x01, 0x01};
  bare.request.resize(5 + 28);
  Pack7(selector, bare.request.data() + 5, sizeof selector);
  bare.request.push_back(0xF7);
  // Cut as the library cuts it for the link (netjack2 carries four bytes an event).
  if (const char* piece = std::getenv("SORCOM_BENCH_LINK_EVENT_BYTES")) {
    bare.piece = std::strtoul(piece, nullptr, 10);
  }
  if (!bare.Start(link_out, link_in, &problem)) {
    state.SkipWithError(problem.c_str());
    return;
  }
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool answered = bare.RoundTrip();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!answered) {
      state.SkipWithError("the synth did not answer");
      return;
    }
  }
  ReportPeriods(state, seconds, ServerFrames());
}
BENCHMARK(BM_BackendRemoteFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BackendRemoteBankRead(benchmark::State& state) {
  Rig rig(kRemoteJack);
  state.SetLabel(LinkLabel());
  if (!rig.problem.empty()) {
    state.SkipWithError(rig.problem.c_str());
    return;
  }
  for (auto _ : state) ReadBankFromSynth(rig.app, 0);
  if (QueryItem(*rig.synth, 1, 140) != -1) state.SkipWithError("the synth did not answer");
}
BENCHMARK(BM_BackendRemoteBankRead)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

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
