// The fuzz entries in the suite: every input saved in tests/fuzz/fixtures/<target>/ (the
// inputs that once broke a target, kept after the fault behind them was mended) and
// every seed of the target's starting corpus go through the same entry the fuzzer runs,
// here under the suite's own build and sanitizers. A broken expectation of the entry
// fails the test with the input's name; a crash fails the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/seeds/seed_corpus.h"
#include "support/temp_dir.h"
#include "support/wav_fixtures.h"

namespace sorcom::fuzz {

// Test names and failure messages show the target by name.
void PrintTo(const Target& target, std::ostream* os) { *os << target.name; }

namespace {

std::vector<std::string> g_failures;

void RecordFailure(const char* what) { g_failures.emplace_back(what); }

// Runs one input and answers the expectations it broke.
std::vector<std::string> RunEntry(const Target& target, const std::vector<uint8_t>& bytes) {
  g_failures.clear();
  const CheckHandler previous = SetCheckHandler(&RecordFailure);
  target.entry(bytes.data(), bytes.size());
  SetCheckHandler(previous);
  return g_failures;
}

std::vector<std::filesystem::path> Fixtures(const std::string& target) {
  const std::filesystem::path dir =
      std::filesystem::path(SORCOM_TEST_SOURCE_DIR) / "fuzz" / "fixtures" / target;
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(dir)) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

class FuzzEntryTest : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzEntryTest, SavedInputsAndSeedsHoldEveryExpectation) {
  const Target& target = GetParam();
  for (const auto& file : Fixtures(target.name)) {
    EXPECT_EQ(RunEntry(target, wavtest::ReadBytes(file.string())), std::vector<std::string>{})
        << "fixture " << file.filename();
  }
  sorcom::testing::TempDir scratch;
  const std::vector<Seed> seeds = SeedCorpus(target.name, scratch.path());
  EXPECT_FALSE(seeds.empty()) << "every target has seeds";
  for (const Seed& seed : seeds) {
    EXPECT_EQ(RunEntry(target, seed.bytes), std::vector<std::string>{}) << "seed " << seed.name;
  }
}

// Edge inputs every entry must take: nothing at all, one byte of each extreme, and a
// block of frame bytes.
TEST_P(FuzzEntryTest, TakesEmptyAndExtremeInputs) {
  const Target& target = GetParam();
  const std::vector<std::vector<uint8_t>> inputs = {
      {}, {0x00}, {0xFF}, std::vector<uint8_t>(300, 0xF7), std::vector<uint8_t>(300, 0x7F)};
  for (const auto& input : inputs) {
    EXPECT_EQ(RunEntry(target, input), std::vector<std::string>{}) << input.size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzEntryTest,
                         ::testing::ValuesIn(Targets().begin(), Targets().end()),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           return std::string(info.param.name);
                         });

// The handler is what makes a broken expectation visible: without it the entries could
// not report anything to the suite.
TEST(FuzzCheckTest, RoutesBrokenExpectationsToTheHandler) {
  g_failures.clear();
  const CheckHandler previous = SetCheckHandler(&RecordFailure);
  FuzzCheck(true, "kept");
  FuzzCheck(false, "broken");
  SetCheckHandler(previous);
  EXPECT_EQ(g_failures, std::vector<std::string>{"broken"});
}

}  // namespace
}  // namespace sorcom::fuzz
