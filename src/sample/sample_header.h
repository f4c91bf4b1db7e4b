// Sample headers: the 46-byte item record (kind 2) that points the synth at downloaded
// sample data, built from a WAV file, and the updates that bring an existing header and
// sample record in line with the WAV file actually sent.
//
//   22 start (u32, 0)          26 end (u32)          30 loop start (u32)
//   34 amplitude adjust        35 format: 6 for 16-bit samples, 2 otherwise
//   36 pitch low (0)           37 pitch: semitone value  42 fixed -5000 (0xEC78)
//
// Positions are byte offsets into one channel's data, computed in 64 bits and never past
// that data. The name is the file's last path component (split on '\' and '/'), with "l"
// or "r" for the channels of a two-channel file, lower-cased, at most 16 characters.
//
// Every user of WAV data goes through HasUsableWaveFormat first: a file that opened, PCM
// (format tag 1), 8 or 16 bits, at least one channel, a sample rate above 0, and sample
// data that the file holds whole (a "data" chunk of at least one byte that claims no more
// than the file holds), so nothing is sent or recorded for a file without sample data or
// whose data chunk overruns it. Nothing here divides by the channel count or takes the
// logarithm of the rate otherwise.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorcom {

class CSorcomApp;
class CSynth;
class CWaveFile;

inline constexpr size_t kSampleHeaderDataLength = 24;
inline constexpr size_t kSampleHeaderRecordSize = 22 + kSampleHeaderDataLength;
inline constexpr size_t kSampleHeaderStartOffset = 22;
inline constexpr size_t kSampleHeaderEndOffset = 26;
inline constexpr size_t kSampleHeaderLoopOffset = 30;
inline constexpr size_t kSampleHeaderAmplitudeOffset = 34;
inline constexpr size_t kSampleHeaderFormatOffset = 35;
inline constexpr size_t kSampleHeaderPitchLowOffset = 36;
inline constexpr size_t kSampleHeaderPitchOffset = 37;
inline constexpr size_t kSampleHeaderFixedOffset = 42;
inline constexpr uint16_t kSampleHeaderFixedValue = 0xEC78;  // -5000
inline constexpr uint8_t kDrumAmplitude = 216;
inline constexpr uint32_t kNoLoopStart = 0xFFFFFFFF;

using SampleHeaderRecord = std::array<uint8_t, kSampleHeaderRecordSize>;

// Channel kinds of the builders: a one-channel file, or the first or second channel of a
// two-channel file.
enum SampleChannelKind : int { kChannelWhole = 0, kChannelFirst = 1, kChannelSecond = 2 };

bool HasUsableWaveFormat(const CWaveFile& wave);

// Bytes of one channel: data length / channels (0 without a usable format).
uint32_t ChannelLength(const CWaveFile& wave);

// The header's name: last path component, "l"/"r" by channel kind, lower case.
std::string SampleHeaderName(std::string_view file_name, int channel_kind);

// The WAV file and channel a sample header's name stands for, the reverse of
// SampleHeaderName: "x.wavl" -> "x.wav" channel 1, "x.wavr" -> "x.wav" channel 2,
// "x.wav" -> channel 1; the extension compared without regard to case, the name kept in
// its own case. nullopt for a null header, a header shorter than its name field, or a
// name that does not stand for a WAV file.
struct WaveName {
  std::string file_name;  // at most 16 characters, no directory
  uint8_t channel = 0;    // 1 the first (or only) channel, 2 the second
};
std::optional<WaveName> WaveNameFromSampleHeader(const uint8_t* header, size_t size);

// The pitch byte: floor((root_key - 64) + 12 log2(96000 / rate) + 3) modulo 256.
uint8_t SampleHeaderPitch(int root_key, uint32_t rate);

// How the loop start is taken when the file declares none (0xFFFFFFFF) with use loop set:
// the end (a header sent to a synth) or 0 (a header built for a scratch bank).
enum class UnsetLoop { kAtEnd, kAtZero };

struct SampleHeaderParams {
  uint16_t number = 0;
  bool use_loop = false;
  int root_key = 60;
  bool drum_amplitude = false;
  int channel_kind = kChannelWhole;
  UnsetLoop unset_loop = UnsetLoop::kAtEnd;
  uint8_t amplitude = 244;  // the "SmpHdrAmpAdjust" setting's low byte
};

// The record of a WAV file with a usable format (the caller has checked).
SampleHeaderRecord MakeSampleHeaderRecord(std::string_view file_name, const CWaveFile& wave,
                                          const SampleHeaderParams& params);

// The amplitude byte the settings give for this file (or 216 for the drum amplitude).
uint8_t SampleHeaderAmplitude(CSorcomApp& app, const CWaveFile& wave, bool drum_amplitude);

// Builds the record for a scratch bank into `out`; neither sends nor stores it. False,
// `out` untouched, for a file without a usable format.
bool BuildSampleHeaderRecord(CSorcomApp& app, std::string_view file_name, const CWaveFile& wave,
                             uint16_t number, bool use_loop, int root_key, bool drum_amplitude,
                             int channel_kind, SampleHeaderRecord& out);

// Builds the record, sends it with the put-item command and, when the synth accepted it,
// stores it in the synth bank. False when the number is not 0 <= n < the sample-header
// limit, the file has no usable format, or the synth did not accept the record.
bool BuildSampleHeader(std::string_view file_name, const CWaveFile& wave, int number, bool use_loop,
                       int root_key, bool drum_amplitude, int channel_kind, CSynth& synth);

// Brings a sample header in line with the file sent for `channel`: its name, the start
// and end clamped to one channel's length, the loop start clamped to the end, and the
// format byte. Fields that do not lie inside the block are left alone.
void UpdateSampleHeaderFromWave(const CWaveFile& wave, uint8_t* header, size_t size,
                                uint8_t channel);

// Bits per sample (offset 6), sample rate (8) and frame count x bits (12, a 32-bit
// product) of the file; the rest of the record stays.
void UpdateSampleRecordFromWave(const CWaveFile& wave, uint8_t* record, size_t size);

}  // namespace sorcom
