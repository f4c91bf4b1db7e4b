// sorcom_service_probe: a small client program of the library for the tests that run
// several programs against one service. It runs the steps given as its arguments in
// order and prints one line per step on stdout, flushed at once, so that a test can run
// a few of them side by side, follow them and line them up:
//
//   synths          "synths N"        the synth count (the first call scans)
//   count           "count N"         SORCOMGETREFERENCECOUNT
//   waitcount=N     "waitcount N"     asks for the reference count until it is N
//                                     ("waitcount timeout M" after 30 s, M the last one)
//   attach, detach  "attach N"        SorcomAttachClient / SorcomDetachClient
//   insert=NAME     "insert R"        a keymap named NAME into the scratch bank's first
//                                     free keymap slot
//   list            "list A,B"        the names of the scratch bank's keymaps
//   reverb=N        "reverb-set"      SORCOMSETREVERBPRESET of synth 0
//   reverb          "reverb N"        SORCOMGETREVERBPRESET of synth 0 (waits on the
//                                     busy flag)
//   elapsed         "elapsed MS"      how long the step before took
//   pace=0|1        "pace N"          SorcomVirtualSetWirePacing
//   send=FILE       "send R"          SORCOMOPENSORVELLOBANKFILEINTOSYNTHBANK(0, FILE)
//   read            "read"            SORCOMGETALLDATABASEINFO(0)
//   programs        "programs N"      SORCOMGETNUMBEROFPROGRAMSINSYNTH(0)
//   clearlog        "clearlog"        forgets the messages emulated synth 0 received
//   logged          "logged N"        the bytes of the messages it received since
//   halt            "halt R"          SORCOMHALTALLPROCESSES
//   window          "window H"        a window of this program
//   own             "own R"           SORCOMSETOWNER with this program's number and window
//   notes           "notes calling=C other=O status=S progress=P last=L text=T"
//                   the notifications the window got since the last "notes": on the
//                   thread that runs the steps (C) or another one (O), how many status
//                   and progress messages, the last percentage (-1: none) and the last
//                   status text (to the end of the line)
//   save=FILE       "save R"          SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(0, FILE, 0)
//   boxes           "boxes N"         installs a message box handler (answering OK), or
//                                     prints how many boxes it showed
//   boxtext         "boxtext T"       the text of the last message box it showed
//   die=note|box    "die WHAT"        the program kills itself (SIGKILL) in its next
//                                     notification or message box, inside the callback
//   nestwav=FILE    "nestwav"         the next notification downloads FILE into sample
//                                     slot 400 from inside the callback, and the first
//                                     notification of that download sleeps 4 s (longer
//                                     than the service waits for an answer)
//   nestedwav       "nestedwav R"     that download's result (-1: not made)
//   stall=MS        "stall"           the next notification sleeps MS ms inside the
//                                     callback (after its "note" line)
//   nest            "nest"            every notification calls the library from inside
//                                     the window procedure (the synth count and the
//                                     scratch bank's keymap count)
//   nested          "nested calls=N synths=S keymaps=K"  what those calls answered last
//   loop=FILE       "loop calls=N wrong=W first=F gap=G"  asks for the synth bank's
//                                     program count until FILE exists: how many calls, how
//                                     many answered other than the first (F), and the ms
//                                     from the first wrong answer to the next right one
//                                     (-1: none); "looping" is printed after the first call
//   service         "service running=R programs=N pid=P kept=K activated=A problem=T"
//                                     SorcomGetServiceInfo (T to the end of the line)
//   stop            "stop R"          SorcomStopService
//   emuchurn=N      "emuchurn calls=N failed=F"  puts program 200 into emulated synth 0's
//                                     memory N times, each time with other data, printing
//                                     "put K" after every 20th
//   touch=FILE      "touch NAME"      creates the file (NAME: its last path component)
//   await=FILE      "await NAME"      waits for the file ("await NAME timeout" after 60 s)
//   sleep=MS        "sleep"
//   holdfd=N,FILE   "holdfd N"        opens FILE as descriptor N, inherited by children
//   emuput=N        "emuput R"        a sample header N (24 data bytes) into the RAM of
//                                     emulated synth 0
//   replydelay=MS   "replydelay R"    emulated synth 0 answers each request MS later
//   lose=N          "lose R"          emulated synth 0 leaves its next reply to a query
//                                     of sample header N unsent
//   names=N,M|FILE  "names got=G missed=M quick=Q"  SORCOMGETSAMPLENAME(0, N) M times,
//                                     or until FILE exists: how often a name came, how
//                                     often not, and how many of those came back within
//                                     250 ms (sooner than a 300 ms reply timeout runs out:
//                                     the synth said it holds no such header)
//   pump            "pump"            installs a message pump that takes 1 ms, as a busy
//                                     program's would
//   sendwav=FILE,N,M  "sendwav N bad=B codes=C"  SORCOMSENDWAVTOSAMPLESLOT(0, FILE, 60, 0,
//                                     N, -1) M times: how many answered other than 0, and
//                                     those answers (comma-separated, "-" for none)
//   sample=N        "sample N bank=S data=D name=X"  sample header N: its size in the
//                                     synth bank, the bytes of sample data emulated synth
//                                     0 holds under N (-1: none), and the name the synth
//                                     gives for its header ("-" for none)
//   reads=FILE      "reads rounds=R changed=C"  SORCOMGETALLDATABASEINFO(0) until FILE
//                                     exists (R: 1 once one read ran): how many reads left
//                                     the synth bank with another count of sample headers
//                                     than before them
//
// The first notification after the start or a "notes" step also prints "note" at once,
// from whichever thread it arrives on: the sign that an operation is under way.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/test_hooks.h"
#include "sorcom/emulator.h"
#include "sorcom/host.h"
#include "sorcom/sorcom.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Notes {
  std::mutex mutex;
  std::thread::id steps_thread;
  uint16_t status_msg = 0, progress_msg = 0;
  int calling = 0, other = 0, status = 0, progress = 0, last = -1;
  std::string text;
  bool announced = false;
};
Notes g_notes;
uint16_t g_window = 0;
std::atomic<bool> g_die_in_note{false};
std::atomic<bool> g_die_in_box{false};
std::atomic<bool> g_nest{false};
std::atomic<int> g_stall_ms{0};
std::mutex g_nest_wav_mutex;
std::string g_nest_wav;
std::atomic<int> g_nested_wav{-1};
std::atomic<int> g_nested_calls{0};
std::atomic<int> g_nested_synths{-1};
std::atomic<int> g_nested_keymaps{-1};
std::atomic<int> g_boxes{0};

std::mutex g_box_mutex;
std::string g_box_text;

int OnBox(uint16_t, const char* text, const char*, unsigned, unsigned, void*) {
  if (g_die_in_box) raise(SIGKILL);
  {
    std::lock_guard<std::mutex> guard(g_box_mutex);
    g_box_text = text;
  }
  ++g_boxes;
  return SORCOM_IDOK;
}

void Print(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

intptr_t OnMessage(uint16_t, uint16_t message, uint16_t wparam, intptr_t lparam, void*) {
  if (g_die_in_note) raise(SIGKILL);
  std::string wav;
  {
    std::lock_guard<std::mutex> guard(g_nest_wav_mutex);
    wav.swap(g_nest_wav);
  }
  if (!wav.empty()) {
    // A call inside the callback whose own first notification goes unanswered too long.
    g_stall_ms = 4000;
    g_nested_wav = SORCOMSENDWAVTOSAMPLESLOT(0, wav.c_str(), 60, 0, 400, -1);
  }
  if (g_nest) {
    // Calls made inside the callback run inside the call that sent it.
    g_nested_synths = SORCOMGETSORVELLOSYNTHCOUNT();
    g_nested_keymaps = SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK(0);
    ++g_nested_calls;
  }
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(g_notes.mutex);
    if (message != g_notes.status_msg && message != g_notes.progress_msg) return 0;
    ++(std::this_thread::get_id() == g_notes.steps_thread ? g_notes.calling : g_notes.other);
    if (message == g_notes.status_msg) {
      ++g_notes.status;
      if (lparam != 0) g_notes.text = reinterpret_cast<const char*>(lparam);
    } else {
      ++g_notes.progress;
      g_notes.last = static_cast<int16_t>(wparam);
    }
    first = !g_notes.announced;
    g_notes.announced = true;
  }
  if (first) Print("note");
  if (const int stall = g_stall_ms.exchange(0); stall > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(stall));
  }
  return 0;
}

std::string TakeNotes() {
  std::lock_guard<std::mutex> guard(g_notes.mutex);
  Notes& n = g_notes;
  const std::string line =
      "notes calling=" + std::to_string(n.calling) + " other=" + std::to_string(n.other) +
      " status=" + std::to_string(n.status) + " progress=" + std::to_string(n.progress) +
      " last=" + std::to_string(n.last) + " text=" + n.text;
  n.calling = n.other = n.status = n.progress = 0;
  n.last = -1;
  n.text.clear();
  n.announced = false;
  return line;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Waits for `ready` to say yes, asking every 20 ms, for at most `seconds`.
template <typename Ready>
bool Poll(Ready&& ready, int seconds) {
  const auto deadline = Clock::now() + std::chrono::seconds(seconds);
  while (!ready()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A keymap record without entries: kind 1, number, data length 2, the name, two data
// bytes.
std::vector<uint8_t> Keymap(uint16_t number, const std::string& name) {
  std::vector<uint8_t> record(24, 0);
  record[0] = 1;
  record[2] = static_cast<uint8_t>(number);
  record[3] = static_cast<uint8_t>(number >> 8);
  record[4] = 2;
  std::memcpy(record.data() + 6, name.data(), std::min<size_t>(name.size(), 16));
  return record;
}

std::string KeymapNames() {
  const int16_t count = SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK(0);
  std::vector<uint8_t> entries(static_cast<size_t>(count > 0 ? count : 0) * 18 + 18);
  const int16_t written = SORCOMGETKEYMAPNAMESANDIDSINSCRATCHBANK(0, entries.data());
  std::string names;
  for (int16_t i = 0; i < written; ++i) {
    const char* name = reinterpret_cast<const char*>(entries.data()) + 18 * i + 2;
    if (!names.empty()) names += ",";
    names += std::string(name, strnlen(name, 16));
  }
  return names;
}

// Runs one step; the line to print ("" for none).
std::string Run(const std::string& name, const std::string& arg) {
  if (name == "synths") return "synths " + std::to_string(SORCOMGETSORVELLOSYNTHCOUNT());
  if (name == "count") return "count " + std::to_string(SORCOMGETREFERENCECOUNT());
  if (name == "waitcount") {
    const int want = std::atoi(arg.c_str());
    int seen = 0;
    if (Poll([&] { return (seen = SORCOMGETREFERENCECOUNT()) == want; }, 30)) {
      return "waitcount " + std::to_string(seen);
    }
    return "waitcount timeout " + std::to_string(seen);
  }
  if (name == "attach") return "attach " + std::to_string(SorcomAttachClient());
  if (name == "detach") return "detach " + std::to_string(SorcomDetachClient());
  if (name == "insert") {
    int16_t slot = -1;
    SORCOMFINDUNUSEDKEYMAPSLOTINSCRATCHBANK(0, 130, &slot);
    const std::vector<uint8_t> record = Keymap(static_cast<uint16_t>(slot), arg);
    return "insert " + std::to_string(SORCOMINSERTKEYMAPINSCRATCHBANK(0, record.data(), slot));
  }
  if (name == "list") return "list " + KeymapNames();
  // Inserts a keymap "churn" and deletes it again, N times.
  if (name == "churn") {
    int failures = 0;
    for (int i = std::atoi(arg.c_str()); i > 0; --i) {
      int16_t slot = -1;
      SORCOMFINDUNUSEDKEYMAPSLOTINSCRATCHBANK(0, 130, &slot);
      const std::vector<uint8_t> record = Keymap(static_cast<uint16_t>(slot), "churn");
      if (SORCOMINSERTKEYMAPINSCRATCHBANK(0, record.data(), slot) != 0) ++failures;
      if (SORCOMDELETEKEYMAPINSCRATCHBANK(0, slot) != 0) ++failures;
    }
    return "churn failures " + std::to_string(failures);
  }
  // Four threads read the scratch bank's keymap count and names until the file `arg`
  // appears: every answer must show the bank before or after one churn step.
  if (name == "queries") {
    std::atomic<long> reads{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!Exists(arg) && Clock::now() < deadline) {
          const int16_t count = SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK(0);
          const std::string names = KeymapNames();
          if ((count != 1 && count != 2) || (names != "alpha" && names != "alpha,churn")) ++wrong;
          ++reads;
        }
      });
    }
    for (auto& thread : threads) thread.join();
    return "queries wrong " + std::to_string(wrong.load()) + (reads > 100 ? "" : " too few");
  }
  if (name == "reverb" && !arg.empty()) {
    SORCOMSETREVERBPRESET(0, static_cast<int16_t>(std::atoi(arg.c_str())));
    return "reverb-set";
  }
  if (name == "reverb") return "reverb " + std::to_string(SORCOMGETREVERBPRESET(0));
  if (name == "pace") {
    SorcomVirtualSetWirePacing(std::atoi(arg.c_str()));
    return "pace " + arg;
  }
  if (name == "send") {
    return "send " + std::to_string(SORCOMOPENSORVELLOBANKFILEINTOSYNTHBANK(0, arg.c_str()));
  }
  if (name == "read") {
    SORCOMGETALLDATABASEINFO(0);
    return "read";
  }
  if (name == "programs") return "programs " + std::to_string(SORCOMGETNUMBEROFPROGRAMSINSYNTH(0));
  if (name == "clearlog") {
    SorcomEmuClearLog(0);
    return "clearlog";
  }
  if (name == "logged") return "logged " + std::to_string(SorcomEmuGetLog(0, nullptr, 0));
  if (name == "halt") return "halt " + std::to_string(SORCOMHALTALLPROCESSES());
  if (name == "window") {
    {
      std::lock_guard<std::mutex> guard(g_notes.mutex);
      g_notes.status_msg = SorcomRegisterWindowMessage("Sorcom Status Message");
      g_notes.progress_msg = SorcomRegisterWindowMessage("Sorcom Progress Message");
    }
    g_window = SorcomCreateWindow(&OnMessage, nullptr);
    return "window " + std::to_string(g_window != 0 ? 1 : 0);
  }
  if (name == "own") {
    const auto owner = static_cast<int16_t>(getpid() % 32767 + 1);
    return "own " + std::to_string(SORCOMSETOWNER(owner, g_window) >= 0 ? 1 : 0);
  }
  if (name == "notes") return TakeNotes();
  if (name == "save") {
    return "save " + std::to_string(SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(0, arg.c_str(), 0));
  }
  if (name == "boxes") {
    static bool installed = false;
    if (!installed) {
      installed = true;
      SorcomSetMessageBoxHandler(&OnBox, nullptr);
    }
    return "boxes " + std::to_string(g_boxes.load());
  }
  if (name == "boxtext") {
    std::lock_guard<std::mutex> guard(g_box_mutex);
    return "boxtext " + g_box_text;
  }
  if (name == "die") {
    (arg == "box" ? g_die_in_box : g_die_in_note) = true;
    return "die " + arg;
  }
  if (name == "nest") {
    g_nest = true;
    return "nest";
  }
  if (name == "nestwav") {
    std::lock_guard<std::mutex> guard(g_nest_wav_mutex);
    g_nest_wav = arg;
    return "nestwav";
  }
  if (name == "nestedwav") return "nestedwav " + std::to_string(g_nested_wav.load());
  if (name == "stall") {
    g_stall_ms = std::atoi(arg.c_str());
    return "stall";
  }
  if (name == "nested") {
    return "nested calls=" + std::to_string(g_nested_calls.load() > 0 ? 1 : 0) +
           " synths=" + std::to_string(g_nested_synths.load()) +
           " keymaps=" + std::to_string(g_nested_keymaps.load());
  }
  if (name == "touch") {
    const int fd = open(arg.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    return "touch " + BaseName(arg) + (fd >= 0 ? "" : " failed");
  }
  if (name == "await") {
    return "await " + BaseName(arg) + (Poll([&] { return Exists(arg); }, 60) ? "" : " timeout");
  }
  if (name == "holdfd") {
    const size_t comma = arg.find(',');
    const int want = std::atoi(arg.substr(0, comma).c_str());
    const int fd = open(arg.substr(comma + 1).c_str(), O_RDONLY);
    const bool held = fd >= 0 && dup2(fd, want) == want;
    if (fd >= 0 && fd != want) close(fd);
    return "holdfd " + (held ? std::to_string(want) : std::string("failed"));
  }
  if (name == "emuput") {
    const auto number = static_cast<uint16_t>(std::atoi(arg.c_str()));
    std::vector<uint8_t> record(46, 0);
    record[0] = 2;
    record[2] = static_cast<uint8_t>(number);
    record[3] = static_cast<uint8_t>(number >> 8);
    record[4] = 24;
    std::memcpy(record.data() + 6, "probe", 5);
    return "emuput " + std::to_string(SorcomEmuPutItem(0, record.data(), record.size(), 0));
  }
  if (name == "replydelay") {
    return "replydelay " +
           std::to_string(SorcomEmuSetReplyDelay(0, static_cast<uint32_t>(std::atoi(arg.c_str()))));
  }
  if (name == "lose") {
    return "lose " + std::to_string(SorcomEmuFailNextExchange(0, 1, 2, std::atoi(arg.c_str()),
                                                              SORCOM_EMU_FAULT_SILENT));
  }
  if (name == "names") {
    const size_t comma = arg.find(',');
    const auto number = static_cast<int16_t>(std::atoi(arg.substr(0, comma).c_str()));
    const std::string until = arg.substr(comma + 1);
    const bool counted = !until.empty() && std::isdigit(static_cast<unsigned char>(until[0]));
    const int rounds = counted ? std::atoi(until.c_str()) : 0;
    int got = 0, missed = 0, quick = 0;
    for (int i = 0; counted ? i < rounds : !Exists(until); ++i) {
      char buffer[20] = {};
      const auto start = Clock::now();
      SORCOMGETSAMPLENAME(0, number, buffer);
      if (buffer[0] != '\0') {
        ++got;
      } else {
        ++missed;
        if (Clock::now() - start < std::chrono::milliseconds(250)) ++quick;
      }
    }
    return "names got=" + std::to_string(got) + " missed=" + std::to_string(missed) +
           " quick=" + std::to_string(quick);
  }
  if (name == "pump") {
    SorcomSetMessagePump([](void*) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); },
                         nullptr);
    return "pump";
  }
  if (name == "sendwav") {
    const size_t first = arg.find(',');
    const size_t second = arg.find(',', first + 1);
    const std::string file = arg.substr(0, first);
    const auto number = static_cast<int16_t>(std::atoi(arg.substr(first + 1).c_str()));
    const int rounds = std::atoi(arg.substr(second + 1).c_str());
    int bad = 0;
    std::string codes;
    for (int i = 0; i < rounds; ++i) {
      const int16_t r = SORCOMSENDWAVTOSAMPLESLOT(0, file.c_str(), 60, 0, number, -1);
      if (r == 0) continue;
      ++bad;
      codes += (codes.empty() ? "" : ",") + std::to_string(r);
    }
    return "sendwav " + std::to_string(number) + " bad=" + std::to_string(bad) +
           " codes=" + (codes.empty() ? "-" : codes);
  }
  if (name == "sample") {
    const auto number = static_cast<int16_t>(std::atoi(arg.c_str()));
    char buffer[20] = {};
    SORCOMGETSAMPLENAME(0, number, buffer);
    return "sample " + arg +
           " bank=" + std::to_string(SORCOMGETSIZEOFSAMPLEHDRINSYNTHBANK(0, number)) + " data=" +
           std::to_string(SorcomEmuGetSampleData(0, static_cast<uint16_t>(number), nullptr, 0)) +
           " name=" + (buffer[0] != '\0' ? std::string(buffer) : std::string("-"));
  }
  if (name == "reads") {
    const int16_t before = SORCOMGETNUMBEROFSAMPLESINSYNTH(0);
    int rounds = 0, changed = 0;
    while (!Exists(arg) || rounds == 0) {
      SORCOMGETALLDATABASEINFO(0);
      ++rounds;
      if (SORCOMGETNUMBEROFSAMPLESINSYNTH(0) != before) ++changed;
    }
    return "reads rounds=" + std::to_string(rounds > 0 ? 1 : 0) +
           " changed=" + std::to_string(changed);
  }
  if (name == "loop") {
    long calls = 0, wrong = 0, gap = -1;
    const int first = SORCOMGETNUMBEROFPROGRAMSINSYNTH(0);
    Print("looping");
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    std::optional<Clock::time_point> failed_at;
    while (!Exists(arg) && Clock::now() < deadline) {
      const bool right = SORCOMGETNUMBEROFPROGRAMSINSYNTH(0) == first;
      if (!right) {
        ++wrong;
        if (!failed_at) failed_at = Clock::now();
      } else if (failed_at && gap < 0) {
        gap = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *failed_at)
                  .count();
      }
      ++calls;
    }
    return "loop calls=" + std::to_string(calls) + " wrong=" + std::to_string(wrong) +
           " first=" + std::to_string(first) + " gap=" + std::to_string(gap);
  }
  if (name == "service") {
    SorcomServiceInfo info{};
    SorcomGetServiceInfo(&info);
    return "service running=" + std::to_string(info.running) +
           " programs=" + std::to_string(info.programs) + " pid=" + std::to_string(info.pid) +
           " kept=" + std::to_string(info.state_kept) +
           " activated=" + std::to_string(info.activated) + " problem=" + info.problem;
  }
  if (name == "stop") return "stop " + std::to_string(SorcomStopService());
  if (name == "emuchurn") {
    long calls = 0, failed = 0;
    for (long n = std::atol(arg.c_str()); calls < n;) {
      std::vector<uint8_t> record(22 + 64, 0);
      record[0] = 3;
      record[2] = 200;
      record[4] = 64;
      std::memcpy(record.data() + 6, "churned", 7);
      for (size_t i = 22; i < record.size(); ++i)
        record[i] = static_cast<uint8_t>((calls + i) & 0x7F);
      if (SorcomEmuPutItem(0, record.data(), record.size(), 0) != 0) ++failed;
      if (++calls % 20 == 0) Print("put " + std::to_string(calls));
    }
    return "emuchurn calls=" + std::to_string(calls) + " failed=" + std::to_string(failed);
  }
  if (name == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(arg.c_str())));
    return "sleep";
  }
  return "unknown step " + name;
}

}  // namespace

int main(int argc, char** argv) {
  g_notes.steps_thread = std::this_thread::get_id();
  long long previous_ms = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    const size_t equals = step.find('=');
    const std::string name = step.substr(0, equals);
    const std::string arg = equals == std::string::npos ? "" : step.substr(equals + 1);
    if (name == "elapsed") {
      Print("elapsed " + std::to_string(previous_ms));
      continue;
    }
    const auto start = Clock::now();
    const std::string line = Run(name, arg);
    previous_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    Print(line);
  }
  return 0;
}
