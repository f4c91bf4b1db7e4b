// The table of fuzz targets, the check handler and the scratch directory.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/entries/fuzz_entries.h"

namespace sorcom::fuzz {
namespace {

// Pairs each target name with its entry function. FindTarget scans this table by exact name, and
// SeedCorpus compares against the same strings, so a renamed target must change there too. A
// failed FuzzCheck goes to the installed handler, or aborts the process when there is none.
// ScratchDirectory makes one directory on first use and shares it until exit.
constexpr std::array kTargets = {
    Target{"wave_file", &FuzzWaveFile},
    Target{"profile", &FuzzProfile},
    Target{"bank_records", &FuzzBankRecords},
    Target{"synth_replies", &FuzzSynthReplies},
    Target{"pack7", &FuzzPack7},
    Target{"emulator_sysex", &FuzzEmulatorSysex},
    Target{"bank_file", &FuzzBankFile},
    Target{"service_frames", &FuzzServiceFrames},
};

CheckHandler g_handler = nullptr;

// Removes the scratch directory when the process ends normally.
struct Scratch {
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sorcom-fuzz-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = buffer.data();
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

}  // namespace

std::span<const Target> Targets() { return kTargets; }

const Target* FindTarget(const std::string& name) {
  for (const Target& t : kTargets) {
    if (name == t.name) return &t;
  }
  return nullptr;
}

// With a handler installed a failed check returns, so callers must still guard what follows.
void FuzzCheck(bool ok, const char* what) {
  if (ok) return;
  if (g_handler != nullptr) {
    g_handler(what);
    return;
  }
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

CheckHandler SetCheckHandler(CheckHandler handler) {
  CheckHandler previous = g_handler;
  g_handler = handler;
  return previous;
}

const std::string& ScratchDirectory() {
  static Scratch scratch;
  return scratch.path;
}

}  // namespace sorcom::fuzz
