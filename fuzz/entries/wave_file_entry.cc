// The WAV reader on arbitrary file bytes: the file is opened and, when its format reads,
// every channel (and the channel numbers below and above the range, which the reader
// maps onto the first and the last) is streamed to its end in blocks of a large and a
// small capacity. A block never exceeds its capacity or what remains; the stream ends
// in a bounded number of calls.
#include <algorithm>
#include <vector>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/write_scratch.h"
#include "wave/wave_file.h"

namespace sorcom::fuzz {
namespace {

void StreamChannel(CWaveFile& wave, int16_t channel, uint32_t capacity) {
  const uint32_t channels = std::max<uint32_t>(wave.GetChannels(), 1);
  std::vector<uint8_t> buffer(capacity);  // exactly the capacity, so a write past it shows
  WaveReadRequest request;
  request.remaining = wave.GetDataLength() / channels;
  request.buffer = buffer.data();
  request.capacity = capacity;
  request.channel = channel;
  // Each successful call delivers at least one byte, and the data cannot hold more
  // bytes than the file: the loop is bounded by the file's size.
  for (int calls = 0;; ++calls) {
    FuzzCheck(calls <= (1 << 20), "a stream ends");
    const uint32_t before = request.remaining;
    wave.ReadChunk(request);
    FuzzCheck(request.channel >= 1, "channel written back as 1 or more");
    if (request.status != kWaveOk && request.status != kWaveLastBlock) {
      FuzzCheck(request.delivered == 0 && request.remaining == before,
                "a failed block delivers nothing and keeps what remains");
      return;
    }
    FuzzCheck(request.delivered <= capacity, "a block fits its capacity");
    FuzzCheck(request.delivered <= before, "a block is no more than what remains");
    FuzzCheck(request.delivered > 0 || before == 0, "a good block makes progress");
    FuzzCheck(request.remaining == before - request.delivered, "remaining counts down");
    if (request.status == kWaveLastBlock) {
      FuzzCheck(request.remaining == 0, "the last block leaves nothing");
      return;
    }
  }
}

}  // namespace

int FuzzWaveFile(const uint8_t* data, size_t size) {
  const std::string path = WriteScratchFile("input.wav", data, size);
  CWaveFile wave(path);
  if (wave.GetStatus() != kWaveOk) {
    FuzzCheck(wave.GetChannels() == 0 && wave.GetDataLength() == 0 && wave.GetFrameCount() == 0,
              "a file that did not open answers 0");
    WaveReadRequest request;
    uint8_t byte = 0;
    request.remaining = 1;
    request.buffer = &byte;
    request.capacity = 1;
    wave.ReadChunk(request);
    FuzzCheck(request.status != kWaveOk && request.status != kWaveLastBlock,
              "a file that did not open streams nothing");
    return 0;
  }
  FuzzCheck(wave.GetFormatBytes().size() >= 18, "format bytes padded to 18");
  const int16_t channels = static_cast<int16_t>(std::min<uint32_t>(wave.GetChannels(), 4));
  const uint32_t small = static_cast<uint32_t>(size % 13) + 1;
  for (int16_t channel = 0; channel <= channels + 1; ++channel) {
    StreamChannel(wave, channel, 4096);
    StreamChannel(wave, channel, small);
  }
  return 0;
}

}  // namespace sorcom::fuzz
