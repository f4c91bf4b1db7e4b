// The seed inputs of each fuzz target, made by our own code (record builders, the 7-bit
// packer, the emulator's reply frames, hand-made RIFF bytes) and, for WAV files, by sox.
// fuzz/make_seeds writes them out as the fuzzers' starting corpora; the regression test
// feeds them through the entries as well.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sorcom::fuzz {

struct Seed {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The seeds of target `target` (a name from Targets()); `scratch_dir` takes the files
// the outside tools write. Throws std::runtime_error when a tool fails.
std::vector<Seed> SeedCorpus(std::string_view target, const std::string& scratch_dir);

}  // namespace sorcom::fuzz
