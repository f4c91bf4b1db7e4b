// The exchanges of the two program operations, counted against the least the protocol
// needs for them (reported as counters; the goal is no exchange beyond those):
//
//  - a stereo WAV file loaded as a program: per channel the free-number query, the
//    free-memory report, the download (header, data blocks, trailer), the header's put
//    (a get to compare, then the put), the free-keymap query and the keymap's put (get,
//    put), where the second channel's searches first ask the numbers the first channel
//    took; then the program's insert (free memory, get, put);
//  - a program with 8 layers, each on its own keymap with one sample header, moved from
//    the scratch bank into an empty synth: 8 + 8 comparisons for the memory need, the
//    free-memory report, per layer the header's put (get, put), the keymap's comparison
//    and put (get, get, put), then the program's put (get, put).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/item_record.h"
#include "frame/app.h"
#include "platform/posix_platform.h"
#include "sample/load_sample_file.h"
#include "sample/program_transfer.h"
#include "synth/discovery.h"
#include "synth/synth.h"

namespace sorcom {
namespace {

using Bytes = std::vector<uint8_t>;

struct Counted {
  uint64_t exchanges = 0;
  uint64_t bytes = 0;
};

class Library {
 public:
  Library() : platform_(PosixPlatform::Options{Dir(), Dir()}), app_(platform_) {
    app_.InitInstance();
    TaskGuard guard(app_.lock());
    FindSynths(app_);
    if (CSynth* s = app_.Synth(0)) {
      s->m_exchangeObserver = [this](const CSynth::Exchange& x) {
        ++counted_.exchanges;
        counted_.bytes += x.length;
      };
    }
  }
  ~Library() {
    if (CSynth* s = app_.Synth(0)) s->m_exchangeObserver = nullptr;
  }
  CSorcomApp& app() { return app_; }
  CSynth* synth() { return app_.Synth(0); }
  Counted Take() {
    Counted c = counted_;
    counted_ = {};
    return c;
  }
  static std::string Dir() {
    static const std::string dir = [] {
      char path[] = "/tmp/sorcom-program-bench-XXXXXX";
      return std::string(mkdtemp(path) != nullptr ? path : "/tmp");
    }();
    return dir;
  }

 private:
  PosixPlatform platform_;
  CSorcomApp app_;
  Counted counted_;
};

// A stereo 16-bit WAV file of `frames` frames.
std::string StereoWav(size_t frames) {
  const std::string path = Library::Dir() + "/stereo.wav";
  const uint32_t data = static_cast<uint32_t>(frames * 4);
  Bytes file = {'R',  'I',  'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V',  'E',  'f', 'm',
                't',  ' ',  16,  0,   0, 0, 1,  0, 2,   0,   0x22, 0x56, 0,   0,
                0x88, 0x58, 1,   0,   4, 0, 16, 0, 'd', 'a', 't',  'a'};
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(data >> (8 * i)));
  for (uint32_t i = 0; i < data; ++i) file.push_back(static_cast<uint8_t>(i * 7));
  const uint32_t riff = static_cast<uint32_t>(file.size() - 8);
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
  }
  return path;
}

void BM_LoadStereoWavAsProgram(benchmark::State& state) {
  const size_t frames = 10000;  // 20000 bytes per channel: 5 data blocks each
  const std::string wav = StereoWav(frames);
  const uint64_t blocks = (frames * 2 + 4095) / 4096;
  // The second channel's two searches ask the first channel's numbers again first.
  const uint64_t least = 2 * (1 + 1 + (1 + blocks + 1) + 2 + 1 + 2) + 2 + 3;
  Counted last;
  for (auto _ : state) {
    state.PauseTiming();
    Library lib;
    state.ResumeTiming();
    TaskGuard guard(lib.app().lock());
    if (lib.synth() == nullptr ||
        LoadSampleFile(*lib.synth(), wav.c_str(), 60, 0, 10, nullptr, nullptr) != 0) {
      state.SkipWithError("the load failed");
      return;
    }
    last = lib.Take();
  }
  state.counters["exchanges"] = static_cast<double>(last.exchanges);
  state.counters["least"] = static_cast<double>(least);
  state.counters["bytes_sent"] = static_cast<double>(last.bytes);
}
BENCHMARK(BM_LoadStereoWavAsProgram)->Unit(benchmark::kMillisecond)->Iterations(5);

Bytes Record(uint8_t kind, uint16_t number, const Bytes& data) {
  return MakeItemRecord(kind, number, "bench", data);
}

void BM_TransferEightLayerProgram(benchmark::State& state) {
  constexpr int kLayers = 8;
  Bytes program_data(4 + 2 * kLayers + 16 * kLayers, 0);
  program_data[2] = kLayers;
  for (int i = 0; i < kLayers; ++i) {
    const uint16_t offset = static_cast<uint16_t>(4 + 2 * kLayers + 16 * i);
    program_data[4 + 2 * i] = static_cast<uint8_t>(offset);
    program_data[offset + 10] = static_cast<uint8_t>(140 + i);
  }
  const Bytes program = Record(kItemKindProgram, 1, program_data);
  const uint64_t least = kLayers + kLayers + 1 + kLayers * (2 + 1 + 2) + 2;
  Counted last;
  for (auto _ : state) {
    state.PauseTiming();
    Library lib;
    CBank& scratch = *lib.app().ScratchBank(0);
    for (int i = 0; i < kLayers; ++i) {
      const uint16_t h = static_cast<uint16_t>(400 + i);
      scratch.sample_headers().Store(
          h, Record(kItemKindSampleHeader, h, Bytes(24, static_cast<uint8_t>(i))));
      scratch.keymaps().Store(
          140 + i, Record(kItemKindKeymap, static_cast<uint16_t>(140 + i),
                          {0, 127, 127, 0, static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8)}));
    }
    state.ResumeTiming();
    TaskGuard guard(lib.app().lock());
    if (lib.synth() == nullptr ||
        TransferProgramToSynth(*lib.synth(), scratch, 1, program.data(), program.size()) != 0) {
      state.SkipWithError("the transfer failed");
      return;
    }
    last = lib.Take();
  }
  state.counters["exchanges"] = static_cast<double>(last.exchanges);
  state.counters["least"] = static_cast<double>(least);
  state.counters["bytes_sent"] = static_cast<double>(last.bytes);
}
BENCHMARK(BM_TransferEightLayerProgram)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace sorcom
