// The synth's memory totals: what is free and what the bank's own sounds take.
#include "memory_share.h"

#include <gtest/gtest.h>

namespace sorcom_tool::core {
namespace {

HeaderState Header(int number, int bytes, bool external, std::optional<int> alias,
                   uint32_t original) {
  HeaderState h;
  h.row.number = number;
  h.row.bytes = bytes;
  h.facts.external = external;
  h.facts.alias_of = alias;
  h.original_bytes = original;
  return h;
}

ItemRow Row(int number, int bytes, std::vector<unsigned> plays) {
  ItemRow r;
  r.number = number;
  r.bytes = bytes;
  r.plays = std::move(plays);
  return r;
}

TEST(CoreMemoryShare, TheTotalIsWhatIsFreeAndWhatTheBanksOwnSoundsTake) {
  const MemoryReport free{261992, 8370968};
  const struct {
    const char* what;
    BankState bank;
    uint64_t patch, sample;
  } cases[] = {
      {"built-in sounds only",
       [] {
         BankState b;
         b.headers = {Header(0, 46, false, std::nullopt, 0)};
         b.keymaps = {Row(0, 28, {0})};
         b.programs = {Row(0, 78, {0})};
         return b;
       }(),
       261992, 8370968},
      {"one loaded sample: its header, keymap and program, and its data",
       [] {
         BankState b;
         b.headers = {Header(0, 46, false, std::nullopt, 0),
                      Header(330, 46, true, std::nullopt, 8820 * 16)};
         b.keymaps = {Row(0, 28, {0}), Row(130, 28, {330})};
         b.programs = {Row(0, 78, {0}), Row(77, 78, {130})};
         return b;
       }(),
       261992 + 46 + 28 + 78, 8370968 + 17640},
      {"an alias takes no sample data of its own",
       [] {
         BankState b;
         b.headers = {Header(330, 46, true, std::nullopt, 1000 * 16),
                      Header(331, 46, true, 330, 1000 * 16)};
         b.keymaps = {Row(130, 32, {330, 331})};
         return b;
       }(),
       261992 + 46 + 32, 8370968 + 2000},
  };
  for (const auto& c : cases) {
    const MemoryShare m = EstimateMemory(c.bank, free);
    EXPECT_EQ(m.total_patch, c.patch) << c.what;
    EXPECT_EQ(m.total_sample, c.sample) << c.what;
    EXPECT_EQ(m.free_sample, free.free_sample_bytes) << c.what;
    EXPECT_GE(m.total_sample, m.free_sample) << c.what;
  }
}

}  // namespace
}  // namespace sorcom_tool::core
