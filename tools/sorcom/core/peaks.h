// A reduced picture of a sample file's sound: for each of up to N equal stretches of one
// channel, the lowest and the highest value, read from the file block by block (never
// held whole) with libsndfile, so a waveform of any length is drawn from a few hundred
// pairs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorcom_tool::core {

struct Peaks {
  int64_t frames = 0;
  int rate = 0;
  int channels = 0;
  int channel = 0;  // the channel drawn, from 0
  // Per stretch: lowest and highest, scaled to -127..127.
  std::vector<int8_t> low, high;
};

// The peaks of `channel` (0-based; the last when the file has fewer) of `path` in at most
// `points` stretches. Throws a Failure when the file cannot be read as audio.
Peaks ReadPeaks(const std::string& path, int channel, int points);

}  // namespace sorcom_tool::core
