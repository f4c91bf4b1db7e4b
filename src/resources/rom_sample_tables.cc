// The built-in sample tables. Only the rows we know are filled; every other row stays 0,
// meaning unknown. The numbers without a built-in sample are listed apart so that they
// stay distinguishable from unknown rows.
#include "resources/rom_sample_tables.h"

#include <array>
#include <cstddef>

namespace sorcom {
namespace {

struct RomRow {
  uint16_t number;
  uint32_t rate;
  uint32_t size;
};

constexpr RomRow kKnownRows[] = {
    {0, 31200, 53187},  {1, 33600, 58724},  {13, 16757, 8993},
    {100, 24000, 4224}, {302, 44101, 3605}, {329, 28914, 6435},
};

// Numbers below 330 that the synth has no sample for.
constexpr bool IsEmptyRomNumber(int n) {
  return n == 103 || n == 105 || (n >= 148 && n <= 155) || n == 162 || n == 163 || n == 174 ||
         n == 176 || n == 257 || n == 259 || n == 282 || n == 285 || (n >= 294 && n <= 297) ||
         n == 325;
}

struct Tables {
  std::array<uint32_t, kRomSampleCount> rate{};
  std::array<uint32_t, kRomSampleCount> size{};
};

constexpr Tables MakeTables() {
  Tables t{};
  for (const RomRow& row : kKnownRows) {
    t.rate[row.number] = row.rate;
    t.size[row.number] = row.size;
  }
  return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

bool HasRomSample(int number) { return IsRomSampleNumber(number) && !IsEmptyRomNumber(number); }

uint32_t RomSampleRate(int number) {
  return IsRomSampleNumber(number) ? kTables.rate[static_cast<size_t>(number)] : 0;
}

uint32_t RomSampleSize(int number) {
  return IsRomSampleNumber(number) ? kTables.size[static_cast<size_t>(number)] : 0;
}

}  // namespace sorcom
