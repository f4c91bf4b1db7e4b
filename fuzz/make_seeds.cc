// Writes the seed corpus of every fuzz target: <out>/<target>/<seed name>.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/seeds/seed_corpus.h"
#include "support/temp_dir.h"
#include "support/wav_fixtures.h"

// Walks the target table, asks SeedCorpus for each target's seeds and writes each one as a file in
// that target's directory. A wrong argument count exits with 2, an exception with 1.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path out = argv[1];
    // Intermediate files of the seed builders go here, so they stay out of the corpus directories.
    sorcom::testing::TempDir scratch;
    for (const sorcom::fuzz::Target& target : sorcom::fuzz::Targets()) {
      const std::filesystem::path dir = out / target.name;
      std::filesystem::create_directories(dir);
      for (const sorcom::fuzz::Seed& seed : sorcom::fuzz::SeedCorpus(target.name, scratch.path())) {
        sorcom::wavtest::WriteBytes((dir / seed.name).string(), seed.bytes);
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
