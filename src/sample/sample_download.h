// The sample download: one channel of a WAV file streamed into the synth's sample memory
// under a sample-header number, as one continuous transmission on the synth's main output:
//
//   F0 07 21 01 05 + 7 packed bytes of {number u16, announced length u32}   (no F7)
//   the channel's raw bytes, read straight from the file into the synth's transmit
//   buffer and sent from there in blocks of at most 4096 bytes (never loaded whole)
//   16 zero bytes and F7
//
// The announced length is one channel's byte length + 16, so data and trailer are exactly
// what the header announced. Around the stream: the free-memory check, audition off and
// back on, the status text 835 with the file's name and a percentage, progress
// notifications on the caller's progress range, the client's message pump after every
// block and the "Sample Delay" wait at the end.
//
// While the stream is open (after its header went out, until its F7), the synth refuses
// every other message (CSynth::m_bDownloadOpen): a call that gets in through the pump or
// a notification handler fails at once instead of landing inside the raw bytes. A halt
// or a close meanwhile closes the ports only once the stream has ended. Once announced,
// the stream is always completed while the output is open: a block that cannot be read
// or is refused is replaced by zeros, and a refused zero piece does not end the padding.
#pragma once

#include <cstdint>
#include <optional>

namespace sorcom {

class CSynth;
class CWaveFile;

inline constexpr uint32_t kDownloadBlockSize = 4096;
inline constexpr uint32_t kDownloadTrailerZeros = 16;

// The download's gates on a file, the same for the download and for the SYX export that
// writes its stream to a file: a usable format (HasUsableWaveFormat) and an announced
// length (one channel's byte length + 16, summed in 64 bits) that fits 32 bits. The
// channel's byte length when the file passes, nothing otherwise.
std::optional<uint32_t> DownloadableChannelLength(const CWaveFile& wave);

// A sample's data and its header as one unit on a synth: from before the data go out until
// the header has followed. While one thread holds a unit open on a synth, a download of
// another thread waits (the library lock given up) before it sends anything, so no other
// stream can slip in between a sample's data and its header and have the header refused.
// A thread's units nest; DownloadSampleData opens one of its own.
class SampleUnit {
 public:
  explicit SampleUnit(CSynth& synth);
  ~SampleUnit();
  SampleUnit(const SampleUnit&) = delete;
  SampleUnit& operator=(const SampleUnit&) = delete;

 private:
  CSynth& synth_;
};

// Downloads channel `channel` (1 or 2; a one-channel file is sent whole) of `wave` into
// sample-header number `number`, reporting progress from `progress_start` to
// `progress_end` (0-100). False, with nothing sent and audition untouched, when the number
// is not 0 <= n < the sample-header limit, the file has no usable format, its announced
// length would not fit 32 bits, or the free sample memory is not above the channel's
// length. False after the stream when a read failed (the rest of the announced data then
// goes out as zero bytes, so the synth's download still ends cleanly) or any transmission
// of the stream failed.
bool DownloadSampleData(CWaveFile& wave, int number, int channel, int progress_start,
                        int progress_end, CSynth& synth);

}  // namespace sorcom
