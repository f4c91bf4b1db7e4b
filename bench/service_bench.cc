// What the service costs an application: the same exports called through libsorcom.so,
// as an application calls them, in whichever mode this process runs ($SORCOM_SERVICE=off:
// the library state in this process; a socket path: every call forwarded to sorcomd).
// The mode is read once per process, so scripts/bench-service runs this binary once in
// each mode and prints the forwarded time over the in-process one.
//
//  - BM_ReportFreeMemory: one report export (SORCOMREPORTFREEMEMORY of synth 0, one
//    exchange with the synth), reported only.
//  - BM_CountPrograms: SORCOMGETNUMBEROFPROGRAMSINSYNTH, answered from the synth bank
//    without an exchange: forwarded, the round trip to the service and little else. Run
//    by 1, 4 and 16 threads at once (each thread is a client with a connection of its
//    own); items/s is the throughput of all of them together.
//  - BM_EchoFloor: the floor of that call, in the same run: a bare Unix-socket echo whose
//    request and reply have the count call's sizes, served by a thread per connection
//    (in this process, so a switch between client and server costs no change of address
//    space: if anything the floor is the cheaper side). scripts/bench-service-floor
//    prints the forwarded count over it.
//  - BM_WholeBankRead: SORCOMGETALLDATABASEINFO of synth 0, the default emulated synth,
//    whose default bank sits in its ROM: the whole synth bank read again (goal: forwarded
//    at most 1.2 times in-process).
//  - BM_WholeBankReadWithPump: the same read by a program that, as a windowed program
//    does, has a message pump installed and an owner window taking the status and
//    progress notifications: forwarded, each yield and notification is a callback into
//    this process. Counters: pump calls and notifications per read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(Mode());
}
BENCHMARK(BM_CountPrograms)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(4)
    ->Threads(16);

// ---- The floor: a bare echo of the count call's frame sizes ----

// The count call on the wire: a 4-byte length, then the frame type (1), the export's
// number (4), the working directory (a 4-byte length and no bytes: a bank query reads no
// file, so its call carries none) and the synth index (8); the reply is a 4-byte length,
// its type (1) and the count (8).
size_t RequestSize() { return 4 + 1 + 4 + 4 + 8; }
constexpr size_t kReplySize = 4 + 1 + 8;

bool ReadExactly(int fd, char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = recv(fd, data, size, 0);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteExactly(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The echo server: listens at `path`, a thread per connection reads each whole request
// and answers with a reply of the count's size. Runs for as long as its process lives.
bool ListenEcho(const std::string& path, int& listener) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  unlink(path.c_str());
  listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return listener >= 0 && bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
         listen(listener, 64) == 0;
}

void ServeEcho(int listener) {
  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::thread([fd] {
      std::string in(RequestSize(), '\0');
      const std::string out(kReplySize, '\1');
      while (ReadExactly(fd, in.data(), in.size()) && WriteExactly(fd, out.data(), out.size())) {
      }
      close(fd);
    }).detach();
  }
}

std::string EchoPath(const char* kind) {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/sorcom-echo-" + kind + "-" +
         std::to_string(getpid()) + ".socket";
}

// In this process: a switch between client and server costs no change of address space.
std::string EchoSocket() {
  static const std::string path = [] {
    std::string p = EchoPath("thread");
    int listener = -1;
    if (!ListenEcho(p, listener)) return std::string();
    std::thread(ServeEcho, listener).detach();
    std::atexit([] { unlink(EchoSocket().c_str()); });
    return p;
  }();
  return path;
}

// In a process of its own, as the service is: this program run again with
// --echo-server PATH, which ends when this process closes the pipe it reads (descriptor 3
// brings its ready byte, descriptor 4 is the pipe).
pid_t g_echo_process = -1;

// Puts `fd` at `target` in a child about to exec, without its close-on-exec flag.
void KeepAs(int fd, int target) {
  if (fd == target) {
    fcntl(fd, F_SETFD, 0);
  } else {
    dup2(fd, target);
  }
}

std::string EchoProcessSocket() {
  static const std::string path = [] {
    std::string p = EchoPath("process");
    int ready[2], life[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(life, O_CLOEXEC) != 0) return std::string();
    // Kept out of 3 and 4, so the moves below never overwrite each other.
    const int ready_fd = fcntl(ready[1], F_DUPFD_CLOEXEC, 10);
    const int life_fd = fcntl(life[0], F_DUPFD_CLOEXEC, 10);
    const pid_t child = fork();
    if (child == 0) {
      KeepAs(ready_fd, 3);
      KeepAs(life_fd, 4);
      execl("/proc/self/exe", "sorcom_service_bench", "--echo-server", p.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int fd : {ready[1], life[0], ready_fd, life_fd}) close(fd);
    char byte = 0;
    const bool up = child > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (!up) return std::string();
    g_echo_process = child;
    std::atexit([] {
      kill(g_echo_process, SIGTERM);
      waitpid(g_echo_process, nullptr, 0);
      unlink(EchoProcessSocket().c_str());
    });
    return p;  // life[1] stays open as long as this process lives
  }();
  return path;
}

int ConnectEcho(const std::string& path) {
  if (path.empty()) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

void RunEcho(benchmark::State& state, const std::string& path, const char* label) {
  const int fd = ConnectEcho(path);
  if (fd < 0) {
    state.SkipWithError("the echo server could not be reached");
    return;
  }
  std::string request(RequestSize(), '\3');
  std::string reply(kReplySize, '\0');
  bool ok = true;
  for (auto _ : state) {
    ok = WriteExactly(fd, request.data(), request.size()) &&
         ReadExactly(fd, reply.data(), reply.size());
    if (!ok) {
      state.SkipWithError("the echo failed");
      break;
    }
  }
  close(fd);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(label);
}

void BM_EchoFloor(benchmark::State& state) { RunEcho(state, EchoSocket(), "echo"); }
BENCHMARK(BM_EchoFloor)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(4)
    ->Threads(16);

void BM_EchoProcessFloor(benchmark::State& state) {
  RunEcho(state, EchoProcessSocket(), "echo, own process");
}
BENCHMARK(BM_EchoProcessFloor)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Threads(1)
    ->Threads(4)
    ->Threads(16);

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

int main(int argc, char** argv) {
  // The echo server of BM_EchoProcessFloor: --echo-server PATH.
  if (argc == 3 && std::strcmp(argv[1], "--echo-server") == 0) {
    std::thread([] {
      char byte;
      while (read(4, &byte, 1) > 0) {
      }
      _exit(0);
    }).detach();
    int listener = -1;
    if (!ListenEcho(argv[2], listener)) return 1;
    (void)!write(3, "1", 1);
    close(3);
    ServeEcho(listener);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
