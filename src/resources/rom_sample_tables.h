// The synth's built-in samples: sample-header numbers 0-329 are played from ROM, and these
// tables give the rate (samples per second) and the original size of each. A number with
// no built-in sample, and every row whose values are not known to us, holds 0 in both
// tables, which callers report as unknown. Numbers outside 0-329 are not in the tables.
#pragma once

#include <cstdint>

namespace sorcom {

inline constexpr int kRomSampleCount = 330;

// True for 0 <= number < 330.
constexpr bool IsRomSampleNumber(int number) { return number >= 0 && number < kRomSampleCount; }

// True for the built-in numbers that hold a sample (23 of the 330 hold none).
bool HasRomSample(int number);

// The table entries; 0 when unknown or outside the tables.
uint32_t RomSampleRate(int number);
uint32_t RomSampleSize(int number);

}  // namespace sorcom
