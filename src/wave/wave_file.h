// CWaveFile: reads one RIFF WAVE file for the sample code. Construction opens the file and
// reads its format ("fmt "), the length of its first "data" chunk, the frame count (from
// the data length, or from "fact" for formats other than 8/16-bit mono/stereo PCM) and the
// first loop of its "smpl" chunk (of the last such chunk that declares a loop, should a
// file carry several); the file is closed again. GetStatus() says whether that
// worked (kWaveOk); with any other status every accessor returns 0.
//
// ReadChunk streams one channel of the sample data, one block per call, into the caller's
// buffer as signed samples (8-bit data get 0x80 added, wider data pass as stored). A call
// never writes more than the request's capacity. The data are never loaded whole. The
// object never writes the file. Both the format read and the stream open the file through
// the FileSystem given (a platform's Files()), so its fault hook reaches them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "wave/riff.h"

namespace sorcom {

// One block request of ReadChunk. The caller owns it and keeps it between calls.
struct WaveReadRequest {
  int32_t status = 0;  // out: kWaveOk, kWaveLastBlock, kWaveOpenError, kWaveNoMemory, kWaveNotWave
  uint32_t remaining =
      0;  // in/out: bytes of one channel still to deliver (start: data length / channels)
  uint32_t delivered = 0;  // out: bytes of one channel placed in the buffer by this call
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0;  // bytes the buffer holds; never exceeded
  int16_t channel = 1;    // 1 = first; 0 (or below) is taken as 1 and written back as 1
};

enum : int32_t {
  kWaveOk = 0,
  kWaveLastBlock = 100,
  kWaveNoFormat = 101,
  kWaveOpenError = 106,
  kWaveNoMemory = 107,
  kWaveUnsupported = 108,
  kWaveNotWave = 114,
};

class CWaveFile {
 public:
  // Runs Open. `files` must outlive the object.
  explicit CWaveFile(std::string file_name, FileSystem& files = DefaultFileSystem());
  virtual ~CWaveFile();  // runs Close
  CWaveFile(const CWaveFile&) = delete;
  CWaveFile& operator=(const CWaveFile&) = delete;

  int32_t GetStatus() const { return m_nStatus; }

  uint16_t GetFormatTag() const;
  uint16_t GetChannels() const;
  uint32_t GetSampleRate() const;
  uint16_t GetBitsPerSample() const;
  uint32_t GetDataLength() const;
  uint32_t GetFrameCount() const;
  // True when the file has a "data" chunk and holds every byte that chunk claims (one
  // that claims more than the file holds, or a file without one, has no whole data).
  bool HasWholeData() const { return m_pFormat != nullptr && m_pFormat->data_whole; }
  uint32_t GetLoopStart() const { return m_dwLoopStart; }
  uint32_t GetLoopEnd() const { return m_dwLoopEnd; }
  const std::string& GetFileName() const { return m_strFileName; }

  // The "fmt " bytes as stored, zero-padded to at least 18; empty without a format.
  std::span<const uint8_t> GetFormatBytes() const;

  // Delivers the next block of one channel. See the file comment and WaveReadRequest.
  //  - One channel: min(remaining, capacity) bytes are read straight into the buffer.
  //  - Several channels: each frame gives the chosen channel's sample; a call takes whole
  //    samples, as many as fit min(remaining, capacity), so `delivered` may be less than
  //    that when a sample is wider than one byte. A channel above the channel count is
  //    taken as the last channel (a stored channel number that no longer matches the
  //    file still yields its data). A channel's trailing fragment shorter than one sample
  //    (a data length that is no whole number of frames) is delivered as zero bytes. A
  //    capacity below one sample cannot take a sample: kWaveOpenError.
  //  - Bits per sample below 8 are taken as one-byte samples.
  //  - A capacity of 0 while data remain cannot take anything: kWaveOpenError.
  // Status kWaveOk: more follows; kWaveLastBlock: remaining reached 0 with this block.
  // Any other status closes the stream (the next call starts again at the beginning of the
  // data), leaves `remaining` unchanged and delivers nothing.
  void ReadChunk(WaveReadRequest& request);

  // True for format tag 1 (PCM) with 8 or 16 bits per sample, 1 or 2 channels and a
  // nonzero average byte rate (the frame count is computed from it).
  static bool IsSupportedPcm(const uint8_t* format_bytes, size_t size);

  // Releases the read stream, the split buffer and the format; empties the file name.
  void Close();

 private:
  struct FormatBlock {
    uint32_t data_length = 0;
    uint32_t frame_count = 0;
    bool data_whole = false;            // the first "data" chunk lies within the file
    std::vector<uint8_t> format_bytes;  // at least 18
  };

  void Open();
  void FailOpen(int32_t status);
  int32_t OpenStream();
  void CloseStream();
  bool EnsureSplitBuffer(size_t size);
  uint16_t FormatU16(size_t offset) const;
  uint32_t FormatU32(size_t offset) const;

  std::string m_strFileName;
  FileSystem* m_pFiles;  // what the file is opened through
  int32_t m_nStatus = kWaveNoFormat;
  RiffReader m_stream;    // ReadChunk's handle
  RiffChunk m_dataChunk;  // the "data" chunk the stream reads from
  bool m_bStreamOpen = false;
  std::unique_ptr<uint8_t[]> m_pSplitBuffer;
  size_t m_nSplitSize = 0;
  std::unique_ptr<FormatBlock> m_pFormat;
  uint32_t m_dwLoopStart = 0;
  uint32_t m_dwLoopEnd = 0;
};

}  // namespace sorcom
