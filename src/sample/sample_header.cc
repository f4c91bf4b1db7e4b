// See sample_header.h.
#include "sample/sample_header.h"

#include <algorithm>
#include <cmath>

#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "base/ascii.h"
#include "base/coding.h"
#include "frame/app.h"
#include "platform/files/paths.h"
#include "synth/commands.h"
#include "synth/synth.h"
#include "wave/wave_file.h"

namespace sorcom {
namespace {

constexpr uint8_t kFormat16Bit = 6;
constexpr uint8_t kFormatOther = 2;
// At this rate the logarithm in SampleHeaderPitch is zero; each halving of the rate adds 12
// semitones.
constexpr double kPitchReferenceRate = 96000.0;

uint8_t FormatByte(const CWaveFile& wave) {
  return wave.GetBitsPerSample() == 16 ? kFormat16Bit : kFormatOther;
}

// Saturates where a plain cast would wrap. The positions MakeSampleHeaderRecord passes are already
// capped at a 32-bit channel length, so the limit is only a backstop.
uint32_t ClampTo32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

void PutU32(uint8_t* block, size_t size, size_t offset, uint32_t v) {
  if (block != nullptr && FieldFits(size, offset, 4)) EncodeFixed32(block + offset, v);
}

}  // namespace

bool HasUsableWaveFormat(const CWaveFile& wave) {
  const uint16_t bits = wave.GetBitsPerSample();
  return wave.GetStatus() == kWaveOk && wave.GetFormatTag() == 1 && (bits == 8 || bits == 16) &&
         wave.GetChannels() >= 1 && wave.GetSampleRate() > 0 && wave.GetDataLength() > 0 &&
         wave.HasWholeData();
}

// UpdateSampleHeaderFromWave calls this without the format gate, so zero channels must give 0 here
// and not a division by zero.
uint32_t ChannelLength(const CWaveFile& wave) {
  const uint16_t channels = wave.GetChannels();
  return channels == 0 ? 0 : wave.GetDataLength() / channels;
}

// The channel letter goes on before the cut, so it counts toward the size limit: "Kick.WAV" as
// first channel becomes "kick.wavl".
std::string SampleHeaderName(std::string_view file_name, int channel_kind) {
  std::string title = LastPathComponent(file_name);
  if (channel_kind == kChannelFirst) title += 'l';
  if (channel_kind == kChannelSecond) title += 'r';
  title = AsciiLowerCopy(title);
  if (title.size() > kItemNameSize) title.resize(kItemNameSize);
  return title;
}

// With root key 60 and 48000 Hz the sum is -4 + 12 + 3 = 11; with 44100 Hz it is about 12.47,
// floored to 12.
uint8_t SampleHeaderPitch(int root_key, uint32_t rate) {
  if (rate == 0) return 0;  // never reached behind the format gate
  const double v = (root_key - 64) + 12.0 * std::log2(kPitchReferenceRate / rate) + 3.0;
  const int64_t semis = static_cast<int64_t>(std::floor(v));
  // The remainder of a negative number is negative in C++, so 256 is added before the second
  // modulo: root key 0 at 96000 Hz gives -61, stored as 195.
  return static_cast<uint8_t>(((semis % 256) + 256) % 256);
}

// The record starts zeroed, so bytes not written below go out as 0. The end is settled before the
// loop start because the loop start is capped by it.
SampleHeaderRecord MakeSampleHeaderRecord(std::string_view file_name, const CWaveFile& wave,
                                          const SampleHeaderParams& params) {
  SampleHeaderRecord r{};
  ItemRecordWriter w{r.data(), r.size()};
  w.set_kind(kItemKindSampleHeader);
  w.set_number(params.number);
  w.set_data_length(static_cast<uint16_t>(kSampleHeaderDataLength));
  w.set_name(SampleHeaderName(file_name, params.channel_kind));

  // Widened to 64 bits because the file's loop points count frames and are multiplied into bytes
  // below; in 32 bits, 2 * 0x80000000 would wrap to 0.
  const uint64_t bytes_per_sample = wave.GetBitsPerSample() / 8;
  const uint64_t channel_length = ChannelLength(wave);
  const uint64_t loop_end = wave.GetLoopEnd();
  const uint64_t loop_start = wave.GetLoopStart();

  uint64_t end = channel_length;
  // A loop end of 0, or one at or past the frame count, leaves the end at the channel's full
  // length. For 1000 mono 16-bit frames, a loop end of 800 gives byte 1600, while 1000 keeps 2000.
  if (params.use_loop && loop_end != 0 && wave.GetFrameCount() > loop_end) {
    end = std::min(bytes_per_sample * loop_end, channel_length);
  }
  uint64_t loop;
  if (!params.use_loop) {
    // The "none" marker must be tested before the multiplication: scaled and capped like a real
    // position it would always land on the end, and kAtZero would have no effect.
    loop = end;
  } else if (loop_start == kNoLoopStart) {
    loop = params.unset_loop == UnsetLoop::kAtEnd ? end : 0;
  } else {
    loop = std::min(bytes_per_sample * loop_start, end);
  }

  EncodeFixed32(r.data() + kSampleHeaderStartOffset, 0);
  EncodeFixed32(r.data() + kSampleHeaderEndOffset, ClampTo32(end));
  EncodeFixed32(r.data() + kSampleHeaderLoopOffset, ClampTo32(loop));
  r[kSampleHeaderAmplitudeOffset] = params.drum_amplitude ? kDrumAmplitude : params.amplitude;
  r[kSampleHeaderFormatOffset] = FormatByte(wave);
  r[kSampleHeaderPitchLowOffset] = 0;
  r[kSampleHeaderPitchOffset] = SampleHeaderPitch(params.root_key, wave.GetSampleRate());
  EncodeFixed16(r.data() + kSampleHeaderFixedOffset, kSampleHeaderFixedValue);
  return r;
}

// Only the low byte of the setting is kept, so a negative adjustment is stored in two's
// complement: -12 becomes 244. The drum case returns without reading the settings.
uint8_t SampleHeaderAmplitude(CSorcomApp& app, const CWaveFile& wave, bool drum_amplitude) {
  if (drum_amplitude) return kDrumAmplitude;
  return static_cast<uint8_t>(app.settings().ReadSmpHdrAmpAdjust(wave.GetBitsPerSample() == 16) &
                              0xFF);
}

// The number is taken as given, with no check against a bank limit, and an unset loop start
// becomes 0 here, unlike in BuildSampleHeader.
bool BuildSampleHeaderRecord(CSorcomApp& app, std::string_view file_name, const CWaveFile& wave,
                             uint16_t number, bool use_loop, int root_key, bool drum_amplitude,
                             int channel_kind, SampleHeaderRecord& out) {
  if (!HasUsableWaveFormat(wave)) return false;
  SampleHeaderParams params;
  params.number = number;
  params.use_loop = use_loop;
  params.root_key = root_key;
  params.drum_amplitude = drum_amplitude;
  params.channel_kind = channel_kind;
  params.unset_loop = UnsetLoop::kAtZero;
  params.amplitude = SampleHeaderAmplitude(app, wave, drum_amplitude);
  out = MakeSampleHeaderRecord(file_name, wave, params);
  return true;
}

bool BuildSampleHeader(std::string_view file_name, const CWaveFile& wave, int number, bool use_loop,
                       int root_key, bool drum_amplitude, int channel_kind, CSynth& synth) {
  if (number < 0 || number >= synth.m_bank.SampleHeaderLimit()) return false;
  if (!HasUsableWaveFormat(wave)) return false;
  SampleHeaderParams params;
  params.number = static_cast<uint16_t>(number);
  params.use_loop = use_loop;
  params.root_key = root_key;
  params.drum_amplitude = drum_amplitude;
  params.channel_kind = channel_kind;
  params.unset_loop = UnsetLoop::kAtEnd;
  params.amplitude = SampleHeaderAmplitude(synth.app(), wave, drum_amplitude);
  const SampleHeaderRecord record = MakeSampleHeaderRecord(file_name, wave, params);
  if (PutItem(synth, record.data(), static_cast<uint32_t>(record.size())) == 0) return false;
  // Looked up afresh after the exchange: the synth bank is the synth's own member.
  synth.m_bank.PutSampleHeader(number, record.data(), record.size());
  return true;
}

void UpdateSampleHeaderFromWave(const CWaveFile& wave, uint8_t* header, size_t size,
                                uint8_t channel) {
  if (header == nullptr) return;
  const uint16_t channels = wave.GetChannels();
  const uint32_t length = ChannelLength(wave);
  std::string title = LastPathComponent(wave.GetFileName());
  if (channel == 1 && channels > 1) {
    title += 'l';
  } else if (channel == 2) {
    title += 'r';
  }
  ItemRecordWriter w{header, size};
  w.set_name(AsciiLowerCopy(title));
  // Positions past one channel's data (taken unsigned) are brought back to its end; the
  // loop start then follows the end, so a shorter substitute file never leaves the loop
  // outside the sample.
  uint32_t end = U32Or(header, size, kSampleHeaderEndOffset, 0);
  if (end > length) {
    end = length;
    PutU32(header, size, kSampleHeaderEndOffset, end);
  }
  uint32_t start = U32Or(header, size, kSampleHeaderStartOffset, 0);
  if (start > length) PutU32(header, size, kSampleHeaderStartOffset, length);
  if (FieldFits(size, kSampleHeaderLoopOffset, 4) && FieldFits(size, kSampleHeaderEndOffset, 4)) {
    const uint32_t loop = DecodeFixed32(header + kSampleHeaderLoopOffset);
    if (loop > end) PutU32(header, size, kSampleHeaderLoopOffset, end);
  }
  if (FieldFits(size, kSampleHeaderFormatOffset, 1))
    header[kSampleHeaderFormatOffset] = FormatByte(wave);
}

void UpdateSampleRecordFromWave(const CWaveFile& wave, uint8_t* record, size_t size) {
  if (record == nullptr) return;
  const uint16_t bits = wave.GetBitsPerSample();
  if (FieldFits(size, kSampleRecordBitsOffset, 1)) {
    record[kSampleRecordBitsOffset] = static_cast<uint8_t>(bits);
  }
  PutU32(record, size, kSampleRecordRateOffset, wave.GetSampleRate());
  // The product counts bits, not bytes: 1000 frames of 16 bits are stored as 16000.
  PutU32(record, size, kSampleRecordLengthOffset,
         wave.GetFrameCount() * static_cast<uint32_t>(bits));
}

std::optional<WaveName> WaveNameFromSampleHeader(const uint8_t* header, size_t size) {
  const ItemRecordView view{header, size};
  const auto name = view.name_text();
  if (!name) return std::nullopt;
  // The last dot decides, so "kick.2.wavr" still yields the extension ".wavr".
  const size_t dot = name->rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view extension = name->substr(dot);
  WaveName wave;
  if (EqualsNoCase(extension, ".wavl") || EqualsNoCase(extension, ".wavr")) {
    // Dropping the final letter restores the file's extension: "Loop.WAVR" gives "Loop.WAV",
    // channel 2.
    wave.file_name = std::string(name->substr(0, name->size() - 1));
    wave.channel = EqualsNoCase(extension, ".wavl") ? 1 : 2;
  } else if (EqualsNoCase(extension, ".wav")) {
    wave.file_name = std::string(*name);
    wave.channel = 1;
  } else {
    // An extension shortened by the name limit also ends here: ".w" matches none of the three
    // forms.
    return std::nullopt;
  }
  return wave;
}

}  // namespace sorcom
