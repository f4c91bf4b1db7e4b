// WAV fixtures for tests: files written by independent tools (sox, libsndfile) and
// hand-made RIFF bytes for malformed cases, all placed in a temporary directory.
//
// The tool-backed makers throw std::runtime_error with a clear message when the tool is
// missing or fails, so the calling test fails (it is never skipped). Sample bytes passed
// to the makers are signed little-endian PCM, frames interleaved: exactly what the WAV
// reader delivers back for one channel, so tests can compare byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace sorcom::wavtest {

using Bytes = std::vector<uint8_t>;

// A fresh directory, removed with its contents at destruction.
using TempDir = sorcom::testing::TempDir;

// --- Hand-made RIFF bytes.

// Builds "RIFF" <size> <form type> followed by the chunks in the order added. The RIFF size
// is computed from the contents unless overridden.
class RiffBuilder {
 public:
  explicit RiffBuilder(std::string_view form_type = "WAVE");

  // A chunk whose size is data.size(), with the pad byte when that is odd.
  RiffBuilder& Chunk(std::string_view id, const Bytes& data);
  // A chunk header declaring `declared_size`, followed by `data` as given (no pad): for
  // sizes that run past the bytes that follow.
  RiffBuilder& ChunkWithSize(std::string_view id, uint32_t declared_size, const Bytes& data);
  // Bytes appended as they are.
  RiffBuilder& Raw(const Bytes& bytes);
  // Declares this RIFF size instead of the computed one.
  RiffBuilder& RiffSize(uint32_t declared_size);

  Bytes Build() const;

 private:
  std::string form_type_;
  Bytes body_;
  std::optional<uint32_t> riff_size_;
};

// "fmt " contents: the 16-byte PCMWAVEFORMAT, or with `size` > 16 the extra bytes zeroed
// (an 18-byte WAVEFORMATEX has extra size 0). Block align and the average byte rate are
// computed from channels and bits unless given.
struct WaveFormat {
  WaveFormat(uint16_t tag_ = 1, uint16_t channels_ = 1, uint32_t rate_ = 22050, uint16_t bits_ = 16,
             std::optional<uint32_t> avg_bytes_ = std::nullopt,
             std::optional<uint16_t> block_align_ = std::nullopt, size_t size_ = 16)
      : tag(tag_),
        channels(channels_),
        rate(rate_),
        bits(bits_),
        avg_bytes(avg_bytes_),
        block_align(block_align_),
        size(size_) {}

  uint16_t tag = 1;
  uint16_t channels = 1;
  uint32_t rate = 22050;
  uint16_t bits = 16;
  std::optional<uint32_t> avg_bytes;
  std::optional<uint16_t> block_align;
  size_t size = 16;
};
Bytes FmtBytes(const WaveFormat& format);

// "smpl" contents: the 36-byte fixed part with cSampleLoops = loop_count and, when
// loop_count > 0, one 24-byte loop record (forward loop from start to end, in frames).
Bytes SmplBytes(uint32_t loop_count, uint32_t start, uint32_t end);

// "fact" contents: the sample length in frames.
Bytes FactBytes(uint32_t frames);

// A plain PCM WAVE file image: "fmt " then "data" holding `data` as given.
Bytes PcmWavBytes(const WaveFormat& format, const Bytes& data);

// `count` deterministic pseudo-random bytes (a different sequence for each seed).
Bytes PatternBytes(size_t count, uint32_t seed = 1);

void WriteBytes(const std::string& path, const Bytes& bytes);  // throws on failure
Bytes ReadBytes(const std::string& path);                      // throws on failure

// --- Files written by independent tools. Each returns the path of the new file.

// sox: a 440 Hz sine of `frames` frames, 8 or 16 bits (8-bit as the format stores it,
// unsigned), 1 or 2 channels.
std::string MakeSoxWav(const std::string& dir, const std::string& name, int bits, int channels,
                       int rate, int frames);
// sox: a WAV file holding exactly the given signed interleaved samples.
std::string MakeSoxWavFromSamples(const std::string& dir, const std::string& name, int bits,
                                  int channels, int rate, const Bytes& samples);

// libsndfile: a WAV file of the given signed interleaved samples (8 or 16 bits) with a
// sampler chunk of `loop_count` forward loops, the first from loop_start to loop_end as
// libsndfile's SF_INSTRUMENT takes them. Fails when the test binary was built without
// libsndfile.
std::string MakeSndfileWavWithLoop(const std::string& dir, const std::string& name, int bits,
                                   int channels, int rate, const Bytes& samples, int loop_count,
                                   uint32_t loop_start, uint32_t loop_end);

}  // namespace sorcom::wavtest
