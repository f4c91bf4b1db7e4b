// CWaveFile: format reading at construction and block streaming of one channel.
// See wave_file.h for the contract.
#include "wave/wave_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/coding.h"

namespace sorcom {

namespace {

// Walks the chunks of a RIFF WAVE file once to gather its format, data length, frame count and
// loop, then delivers one channel of the samples block by block. Open walks with a local reader
// and sets m_pFormat only on success, so a null m_pFormat makes ReadChunk refuse. ReadChunk opens
// its own stream when needed and keeps it between calls; the last block or a failure closes it.
// Progress lives in two places: the stream holds the file position, the caller's request the bytes
// left, so one request must be carried through the whole run.
constexpr uint32_t kWaveForm = FourCC("WAVE");
constexpr uint32_t kFmtId = FourCC("fmt ");
constexpr uint32_t kDataId = FourCC("data");
constexpr uint32_t kSmplId = FourCC("smpl");
constexpr uint32_t kFactId = FourCC("fact");

// WAVEFORMATEX fields.
constexpr size_t kFormatTag = 0;
constexpr size_t kChannels = 2;
constexpr size_t kSamplesPerSec = 4;
constexpr size_t kAvgBytesPerSec = 8;
constexpr size_t kBitsPerSample = 14;
constexpr size_t kMinFormatBytes = 18;

// Sampler chunk: the fixed part and the first loop record.
constexpr size_t kSmplReadSize = 60;
constexpr size_t kSmplLoopCount = 28;
// The fixed part takes 36 bytes and the loop's start follows two 4-byte fields of its record: 36 +
// 8 = 44.
constexpr size_t kSmplFirstLoopStart = 44;
constexpr size_t kSmplFirstLoopEnd = 48;
static_assert(kSmplFirstLoopEnd + 4 <= kSmplReadSize);

constexpr size_t kFactSampleLength = 4;
constexpr uint32_t kFrameCountNotSet = 0xFFFFFFFFu;

// Turns unsigned 8-bit samples into signed ones in place, wrapping modulo 256: 0x80 (silence)
// becomes 0x00, 0xFF becomes 0x7F and 0x00 becomes 0x80, which is -128.
void AddSignOffset(uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] + 0x80);
}

// Frame count from the byte length: data length x rate / byte rate, truncated, saturated
// at 32 bits for an implausible byte rate.
uint32_t FramesFromLength(uint32_t data_length, uint32_t rate, uint32_t avg_bytes) {
  if (avg_bytes == 0) return 0;
  const double frames = std::trunc(static_cast<double>(data_length) * static_cast<double>(rate) /
                                   static_cast<double>(avg_bytes));
  if (frames >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(frames);
}

}  // namespace

CWaveFile::CWaveFile(std::string file_name, FileSystem& files)
    : m_strFileName(std::move(file_name)), m_pFiles(&files) {
  Open();
}

CWaveFile::~CWaveFile() { Close(); }

bool CWaveFile::IsSupportedPcm(const uint8_t* format_bytes, size_t size) {
  uint16_t tag = 0, channels = 0, bits = 0;
  uint32_t avg_bytes = 0;
  if (!ReadU16(format_bytes, size, kFormatTag, &tag) ||
      !ReadU16(format_bytes, size, kChannels, &channels) ||
      !ReadU32(format_bytes, size, kAvgBytesPerSec, &avg_bytes) ||
      !ReadU16(format_bytes, size, kBitsPerSample, &bits)) {
    return false;
  }
  return tag == 1 && (bits == 8 || bits == 16) && (channels == 1 || channels == 2) &&
         avg_bytes != 0;
}

// Close also wipes loop values that the walk may have stored before it failed. It leaves m_nStatus
// alone, so the reason is set here.
void CWaveFile::FailOpen(int32_t status) {
  Close();
  m_nStatus = status;
}

void CWaveFile::Open() {
  m_nStatus = kWaveNoFormat;
  RiffReader file;
  if (!file.Open(m_strFileName, *m_pFiles)) return FailOpen(kWaveOpenError);
  RiffChunk riff;
  // A file that could not be read is no proof that it is no WAVE file.
  if (!file.FindForm(kWaveForm, &riff)) {
    return FailOpen(file.read_failed() ? kWaveOpenError : kWaveNotWave);
  }

  std::unique_ptr<FormatBlock> format;
  uint32_t data_length = 0;
  bool have_data = false;
  bool data_whole = false;
  bool have_frame_count = false;
  uint32_t frame_count = 0;

  // Every early return below drops `format` and closes `file` with their destructors.
  RiffChunk chunk;
  while (file.Descend(&riff, &chunk)) {
    if (chunk.id == kFmtId && format == nullptr) {
      // A size the file cannot hold is a short read; refuse it before allocating.
      if (chunk.size > file.Available(chunk)) return FailOpen(kWaveOpenError);
      try {
        format = std::make_unique<FormatBlock>();
        format->format_bytes.assign(std::max<size_t>(chunk.size, kMinFormatBytes), 0);
      } catch (const std::bad_alloc&) {
        return FailOpen(kWaveNoMemory);
      }
      if (file.Read(chunk, format->format_bytes.data(), chunk.size) != chunk.size) {
        return FailOpen(kWaveOpenError);
      }
    } else if (chunk.id == kDataId && !have_data) {
      have_data = true;
      data_length = chunk.size;
      data_whole = file.Available(chunk) >= chunk.size;
    } else if (chunk.id == kSmplId) {
      // Every sampler chunk is read in turn; one that declares a loop sets the values.
      // Bytes beyond a shorter chunk read as 0, also inside a field the chunk cuts.
      uint8_t smpl[kSmplReadSize] = {};
      const size_t want = std::min<size_t>(chunk.size, kSmplReadSize);
      if (file.Read(chunk, smpl, want) != want) return FailOpen(kWaveOpenError);
      if (DecodeFixed32(smpl + kSmplLoopCount) != 0) {
        m_dwLoopStart = DecodeFixed32(smpl + kSmplFirstLoopStart);
        m_dwLoopEnd = DecodeFixed32(smpl + kSmplFirstLoopEnd);
      }
    } else if (chunk.id == kFactId && format != nullptr && !have_frame_count &&
               !IsSupportedPcm(format->format_bytes.data(), format->format_bytes.size())) {
      // A "fact" chunk too small to hold the sample length gives no count.
      if (chunk.size >= kFactSampleLength) {
        uint8_t fact[kFactSampleLength];
        if (file.Read(chunk, fact, sizeof fact) != sizeof fact) return FailOpen(kWaveOpenError);
        frame_count = DecodeFixed32(fact);
        // 0xFFFFFFFF is the "not set" mark: such a chunk gives no count.
        have_frame_count = frame_count != kFrameCountNotSet;
      }
    }
    if (!file.Ascend(chunk)) break;
  }
  // A walk that a read error cut short may have missed chunks that are there.
  if (file.read_failed()) return FailOpen(kWaveOpenError);
  file.Close();

  if (format == nullptr) return FailOpen(kWaveNoFormat);
  if (!have_frame_count) {
    if (!IsSupportedPcm(format->format_bytes.data(), format->format_bytes.size())) {
      return FailOpen(kWaveUnsupported);
    }
    const std::vector<uint8_t>& bytes = format->format_bytes;
    frame_count =
        FramesFromLength(data_length, U32Or(bytes.data(), bytes.size(), kSamplesPerSec, 0),
                         U32Or(bytes.data(), bytes.size(), kAvgBytesPerSec, 0));
  }
  format->data_length = data_length;
  format->frame_count = frame_count;
  format->data_whole = data_whole;
  m_pFormat = std::move(format);
  m_bStreamOpen = false;
  m_nStatus = kWaveOk;
}

// Without the format and the name the object cannot stream again; ReadChunk then answers
// kWaveOpenError.
void CWaveFile::Close() {
  CloseStream();
  m_pFormat.reset();
  m_dwLoopStart = 0;
  m_dwLoopEnd = 0;
  m_strFileName.clear();
}

// Keeps the format and the file name, so a later ReadChunk can reopen the file. The split size
// must drop to 0 with its buffer, because EnsureSplitBuffer relies on it.
void CWaveFile::CloseStream() {
  m_stream.Close();
  m_bStreamOpen = false;
  m_pSplitBuffer.reset();
  m_nSplitSize = 0;
}

uint16_t CWaveFile::FormatU16(size_t offset) const {
  return m_pFormat
             ? U16Or(m_pFormat->format_bytes.data(), m_pFormat->format_bytes.size(), offset, 0)
             : 0;
}

uint32_t CWaveFile::FormatU32(size_t offset) const {
  return m_pFormat
             ? U32Or(m_pFormat->format_bytes.data(), m_pFormat->format_bytes.size(), offset, 0)
             : 0;
}

uint16_t CWaveFile::GetFormatTag() const { return FormatU16(kFormatTag); }
uint16_t CWaveFile::GetChannels() const { return FormatU16(kChannels); }
uint32_t CWaveFile::GetSampleRate() const { return FormatU32(kSamplesPerSec); }
uint16_t CWaveFile::GetBitsPerSample() const { return FormatU16(kBitsPerSample); }
uint32_t CWaveFile::GetDataLength() const { return m_pFormat ? m_pFormat->data_length : 0; }
uint32_t CWaveFile::GetFrameCount() const { return m_pFormat ? m_pFormat->frame_count : 0; }

std::span<const uint8_t> CWaveFile::GetFormatBytes() const {
  // The span returned below points into m_pFormat, so it is valid only until Close or destruction.
  if (!m_pFormat) return {};
  return m_pFormat->format_bytes;
}

int32_t CWaveFile::OpenStream() {
  if (!m_stream.Open(m_strFileName, *m_pFiles)) return kWaveOpenError;
  RiffChunk riff;
  if (!m_stream.FindForm(kWaveForm, &riff) || !m_stream.FindChunk(riff, kDataId, &m_dataChunk)) {
    const bool failed = m_stream.read_failed();
    m_stream.Close();
    return failed ? kWaveOpenError : kWaveNotWave;
  }
  m_bStreamOpen = true;
  return kWaveOk;
}

bool CWaveFile::EnsureSplitBuffer(size_t size) {
  if (m_nSplitSize >= size) return true;
  // The old buffer goes first, so two are never held at once; its contents are not kept. If the
  // allocation fails, the size already reads 0.
  m_pSplitBuffer.reset();
  m_nSplitSize = 0;
  m_pSplitBuffer.reset(new (std::nothrow) uint8_t[size]);
  if (m_pSplitBuffer == nullptr) return false;
  m_nSplitSize = size;
  return true;
}

void CWaveFile::ReadChunk(WaveReadRequest& request) {
  if (request.channel < 1) request.channel = 1;
  request.delivered = 0;
  // Leaves `remaining` as it was, while the closed stream will restart at the first sample.
  auto fail = [&](int32_t status) {
    CloseStream();
    request.status = status;
  };
  if (m_pFormat == nullptr) return fail(kWaveOpenError);
  if (!m_bStreamOpen) {
    const int32_t status = OpenStream();
    if (status != kWaveOk) return fail(status);
  }

  // With `remaining` already 0, n is 0 and the call ends as kWaveLastBlock, even with a null
  // buffer.
  const uint32_t n = std::min(request.remaining, request.capacity);
  if (n > 0 && request.buffer == nullptr) return fail(kWaveOpenError);
  // A buffer of no bytes can take nothing: without this a caller would call for ever.
  if (n == 0 && request.remaining > 0) return fail(kWaveOpenError);
  const uint16_t bits = GetBitsPerSample();
  const size_t channels = std::max<size_t>(GetChannels(), 1);
  uint32_t delivered = 0;

  if (channels == 1) {
    if (m_stream.Read(m_dataChunk, request.buffer, n) != n) return fail(kWaveOpenError);
    if (bits == 8) AddSignOffset(request.buffer, n);
    delivered = n;
  } else {
    // Rounds up to whole bytes: 12 bits take 2 bytes, and 0 bits are raised to 1 so that the
    // divisions below are defined.
    const size_t sample_size = std::max<size_t>((bits + 7u) / 8u, 1);
    const size_t frame_size = sample_size * channels;
    const size_t channel = std::min<size_t>(static_cast<size_t>(request.channel), channels);
    // With 10 data bytes of 16-bit stereo, a channel's share is 5: two samples give 4 bytes, then
    // the last byte comes here as zero, without reading the file.
    if (request.remaining < sample_size) {
      // The channel's share ends in a fragment of a sample: it carries no value.
      if (n > 0) std::memset(request.buffer, 0, n);
      delivered = n;
    } else {
      // Past this check n holds at least one sample, so a successful call always makes progress.
      if (request.capacity < sample_size) return fail(kWaveOpenError);
      const size_t samples = n / sample_size;
      // For 16-bit stereo and n = 4096, 2048 samples need 8192 file bytes, as the other channel's
      // samples are read too and dropped.
      const size_t wanted = samples * frame_size;
      // Asking for more than the file holds is a short read; refuse it before allocating.
      if (wanted > m_stream.Available(m_dataChunk)) return fail(kWaveOpenError);
      if (!EnsureSplitBuffer(wanted)) return fail(kWaveNoMemory);
      if (m_stream.Read(m_dataChunk, m_pSplitBuffer.get(), wanted) != wanted) {
        return fail(kWaveOpenError);
      }
      // Channels count from 1: channel 2 of 16-bit stereo starts 2 bytes into each 4-byte frame.
      const size_t offset_in_frame = (channel - 1) * sample_size;
      for (size_t i = 0; i < samples; ++i) {
        std::memcpy(request.buffer + i * sample_size,
                    m_pSplitBuffer.get() + i * frame_size + offset_in_frame, sample_size);
      }
      // Can be less than n: 5 bytes of room take two 16-bit samples, so 4 are delivered.
      delivered = static_cast<uint32_t>(samples * sample_size);
      if (bits == 8) AddSignOffset(request.buffer, delivered);
    }
  }

  request.remaining -= delivered;
  request.delivered = delivered;
  if (request.remaining == 0) {
    CloseStream();
    request.status = kWaveLastBlock;
  } else {
    request.status = kWaveOk;
  }
}

}  // namespace sorcom
