// Many programs' calls at once through the service, and how long each call takes.
//
//   sorcom_service_load CLIENTS SECONDS DIR
//       CLIENTS threads (each a client with a connection of its own) call the library
//       through libsorcom.so ($SORCOM_SERVICE names the service) for SECONDS, each going
//       round the same cycle of 48 calls from its own starting point: 29 bank queries
//       (the service holds the library lock shared for them: counts, names lists, dirty
//       states, usage counts of the synth bank and the scratch bank) and 19 changes and
//       other calls that hold it exclusively (a keymap inserted into the scratch bank and
//       deleted again, four times; the free-memory report, four times; the volume got,
//       four times, and set twice; one small download of a 2 KB WAV file written into
//       DIR, into a sample number of the client's own).
//   sorcom_service_load --echo CLIENTS SECONDS
//       The floor: as many clients making round trips of the count call's sizes to a bare
//       echo in a process of its own (echo_floor.h).
//
// Prints one line per kind of call: how many were made and their latency (median, 99th
// percentile, longest) in microseconds. The first call of each client (which connects)
// is made before the clock starts.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "echo_floor.h"
#include "sorcom/sorcom.h"

namespace {

using Clock = std::chrono::steady_clock;

// Each call counts under its own kind and, unless it is a query or an echo, under kChange.
enum Kind { kQuery, kChange, kEdit, kReport, kVolume, kDownload, kEcho, kKinds };
const char* const kKindNames[kKinds] = {"queries",  "changes",     "  edits", "  reports",
                                        "  volume", "  downloads", "echo"};

struct Latencies {
  std::mutex mu;
  std::vector<uint32_t> us[kKinds];
  void Add(const std::vector<uint32_t> (&mine)[kKinds]) {
    std::lock_guard<std::mutex> guard(mu);
    for (int k = 0; k < kKinds; ++k) us[k].insert(us[k].end(), mine[k].begin(), mine[k].end());
  }
};

// A keymap record without entries: kind 1, number, data length 2, the name, two data
// bytes.
std::vector<uint8_t> Keymap(uint16_t number) {
  std::vector<uint8_t> record(24, 0);
  record[0] = 1;
  record[2] = static_cast<uint8_t>(number);
  record[3] = static_cast<uint8_t>(number >> 8);
  record[4] = 2;
  std::memcpy(record.data() + 6, "load", 4);
  return record;
}

// A mono 16-bit 22050 Hz WAV file of 2048 data bytes.
bool WriteWav(const std::string& path) {
  std::vector<uint8_t> file = {'R', 'I', 'F',  'F',  0,   0,   0,    0,    'W', 'A', 'V',
                               'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   1,   0,
                               1,   0,   0x22, 0x56, 0,   0,   0x44, 0xAC, 0,   0,   2,
                               0,   16,  0,    'd',  'a', 't', 'a',  0,    0,   0,   0};
  constexpr uint32_t kData = 2048;
  const uint32_t riff = kData + 36;
  for (int i = 0; i < 4; ++i) {
    file[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
    file[40 + i] = static_cast<uint8_t>(kData >> (8 * i));
  }
  for (uint32_t i = 0; i < kData; ++i) file.push_back(static_cast<uint8_t>(i * 13));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok;
}

// One call of the cycle; the kind it counts as.
Kind Call(int step, int client, const std::string& wav, std::vector<uint8_t>& names) {
  const int16_t slot = static_cast<int16_t>(100 + client);
  switch (step) {
    case 0:
    case 11:
      SORCOMGETNUMBEROFPROGRAMSINSYNTH(0);
      return kQuery;
    case 1:
    case 16:
      SORCOMGETPROGRAMNAMESANDIDSINSYNTH(0, names.data());
      return kQuery;
    case 2:
    case 13: {
      const std::vector<uint8_t> record = Keymap(static_cast<uint16_t>(slot));
      SORCOMINSERTKEYMAPINSCRATCHBANK(0, record.data(), slot);
      return kEdit;
    }
    case 3:
    case 14:
      SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK(0);
      return kQuery;
    case 4:
    case 17: {
      uint32_t patch = 0, sample = 0;
      SORCOMREPORTFREEMEMORY(0, &patch, &sample);
      return kReport;
    }
    case 5:
    case 18:
      SORCOMISSCRATCHBANKDIRTY(0);
      return kQuery;
    case 6:
    case 15:
      SORCOMDELETEKEYMAPINSCRATCHBANK(0, slot);
      return kEdit;
    case 7:
    case 19:
      SORCOMGETNUMBEROFSAMPLESINSYNTH(0);
      return kQuery;
    case 8:
    case 20:
      SORCOMGETSYNTHVOLUME(0);
      return kVolume;
    case 9:
      SORCOMGETKEYMAPNAMESANDIDSINSCRATCHBANK(0, names.data());
      return kQuery;
    case 10:
      SORCOMSETSYNTHVOLUME(0, static_cast<int16_t>(100 + client % 20));
      return kVolume;
    case 12:
    case 21:
      SORCOMGETSAMPLEUSAGECOUNTINSYNTHBANK(0, static_cast<int16_t>(500 + client));
      return kQuery;
    case 22:
      SORCOMSENDWAVTOSAMPLESLOT(0, wav.c_str(), 60, 0, static_cast<int16_t>(500 + client), -1);
      return kDownload;
    default:
      SORCOMGETNUMBEROFKEYMAPSINSYNTH(0);
      return kQuery;
  }
}

// The cycle: the 24 calls of Call twice over, the second time with a query in place of
// the download.
constexpr int kCycle = 48;

uint32_t Percentile(const std::vector<uint32_t>& sorted, double p) {
  if (sorted.empty()) return 0;
  const size_t at = static_cast<size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(at, sorted.size() - 1)];
}

int Usage() {
  std::fprintf(stderr,
               "usage: sorcom_service_load CLIENTS SECONDS DIR\n"
               "       sorcom_service_load --echo CLIENTS SECONDS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  echo_floor::ServeEchoIfAsked(argc, argv);
  const bool echo = argc == 4 && std::strcmp(argv[1], "--echo") == 0;
  if (!echo && argc != 4) return Usage();
  const int clients = std::atoi(argv[echo ? 2 : 1]);
  const double seconds = std::atof(argv[echo ? 3 : 2]);
  if (clients <= 0 || seconds <= 0) return Usage();
  const std::string wav = echo ? std::string() : std::string(argv[3]) + "/load.wav";
  if (!echo && !WriteWav(wav)) {
    std::fprintf(stderr, "cannot write %s\n", wav.c_str());
    return 1;
  }
  if (!echo && SORCOMGETSORVELLOSYNTHCOUNT() == 0) {
    std::fprintf(stderr, "no synth found (is the service reachable?)\n");
    return 1;
  }
  const std::string& echo_path = echo ? echo_floor::EchoProcessSocket() : std::string();

  Latencies all;
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::atomic<bool> failed{false};
  Clock::time_point deadline;
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      std::vector<uint32_t> mine[kKinds];
      std::vector<uint8_t> names(18 * 4096);
      int fd = -1;
      // Connects before the clock starts.
      if (echo) {
        fd = echo_floor::ConnectEcho(echo_path);
        if (fd < 0 || !echo_floor::EchoRoundTrip(fd)) failed = true;
      } else {
        SORCOMGETNUMBEROFPROGRAMSINSYNTH(0);
      }
      ++ready;
      while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      for (int step = c % kCycle; Clock::now() < deadline && !failed; step = (step + 1) % kCycle) {
        const Clock::time_point start = Clock::now();
        Kind kind = kEcho;
        if (echo) {
          if (!echo_floor::EchoRoundTrip(fd)) failed = true;
        } else {
          kind = Call(step < 24 ? step : step == 24 + 22 ? 23 : step - 24, c, wav, names);
        }
        const auto took =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
        mine[kind].push_back(static_cast<uint32_t>(took.count()));
        if (kind != kQuery && kind != kEcho) {
          mine[kChange].push_back(static_cast<uint32_t>(took.count()));
        }
      }
      if (fd >= 0) close(fd);
      all.Add(mine);
    });
  }
  while (ready < clients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  deadline = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
  go = true;
  for (std::thread& t : threads) t.join();
  if (failed) {
    std::fprintf(stderr, "a call failed\n");
    return 1;
  }
  for (int k = 0; k < kKinds; ++k) {
    std::vector<uint32_t>& v = all.us[k];
    if (v.empty()) continue;
    std::sort(v.begin(), v.end());
    std::printf("clients=%d %s calls=%zu p50_us=%u p99_us=%u max_us=%u\n", clients, kKindNames[k],
                v.size(), Percentile(v, 0.5), Percentile(v, 0.99), v.back());
  }
  return 0;
}
