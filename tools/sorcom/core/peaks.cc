// Waveform peaks from an audio file (see peaks.h).
#include "peaks.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "failure.h"

namespace sorcom_tool::core {

Peaks ReadPeaks(const std::string& path, int channel, int points) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) throw Failure(path + ": not an audio file");
  Peaks p;
  p.frames = info.frames;
  p.rate = info.samplerate;
  p.channels = info.channels > 0 ? info.channels : 1;
  p.channel = std::clamp(channel, 0, p.channels - 1);
  const int64_t stretches = std::max<int64_t>(1, std::min<int64_t>(points, p.frames));
  p.low.assign(static_cast<size_t>(stretches), 0);
  p.high.assign(static_cast<size_t>(stretches), 0);
  std::vector<bool> seen(static_cast<size_t>(stretches), false);
  std::vector<float> block(4096 * static_cast<size_t>(p.channels));
  const sf_count_t per_block = 4096;
  int64_t at = 0;
  for (;;) {
    const sf_count_t got = sf_readf_float(f, block.data(), per_block);
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i, ++at) {
      const float v = block[static_cast<size_t>(i) * static_cast<size_t>(p.channels) +
                            static_cast<size_t>(p.channel)];
      const int64_t s =
          p.frames > 0 ? std::min<int64_t>(stretches - 1, at * stretches / p.frames) : 0;
      const auto scaled = static_cast<int8_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 127.0f));
      const auto k = static_cast<size_t>(s);
      if (!seen[k]) {
        p.low[k] = p.high[k] = scaled;
        seen[k] = true;
      } else {
        p.low[k] = std::min(p.low[k], scaled);
        p.high[k] = std::max(p.high[k], scaled);
      }
    }
  }
  sf_close(f);
  return p;
}

}  // namespace sorcom_tool::core
