// See syx_export.h.
#include "bankfile/syx_export.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/sample_record.h"
#include "bankfile/bank_file.h"
#include "base/coding.h"
#include "frame/app.h"
#include "platform/files/byte_file.h"
#include "platform/files/file_system.h"
#include "platform/files/paths.h"
#include "platform/files/replace_file.h"
#include "resources/strings.h"
#include "sample/choose_wave.h"
#include "sample/sample_download.h"
#include "sample/sample_header.h"
#include "sample/sample_locate.h"
#include "synth/commands.h"
#include "synth/pack7.h"
#include "synth/synth.h"
#include "wave/wave_file.h"

namespace sorcom {
namespace {

constexpr uint8_t kFrameStart[] = {0xF0, 0x07, 0x21, 0x01};
constexpr uint8_t kSysexEnd = 0xF7;
constexpr uint16_t kOldestSampleRecordVersion = 256;

// A bank record copied out of its slot, with the WAV file and channel of its data.
struct SampleSource {
  std::string path;
  uint8_t channel = 1;
};

class SyxWriter {
 public:
  explicit SyxWriter(ByteFile& file) : file_(file) {}
  bool ok() const { return ok_; }

  void Write(const uint8_t* data, size_t n) {
    if (ok_ && n > 0) ok_ = file_.Write(data, n, nullptr);
  }

  // F0 07 21 01 <command>, `n` bytes packed, and F7 when `terminated`.
  void WriteFrame(uint8_t command, const uint8_t* record, size_t n, bool terminated) {
    std::vector<uint8_t> frame(kFrameHeaderSize + PackedSize(static_cast<uint32_t>(n)) + 1);
    std::copy(std::begin(kFrameStart), std::end(kFrameStart), frame.begin());
    frame[4] = command;
    size_t packed = 0;
    // Pack7 takes 16-bit lengths: a record is at most 32767 bytes, a header 6.
    if (n > 0) packed = Pack7(record, frame.data() + kFrameHeaderSize, static_cast<uint16_t>(n));
    size_t length = kFrameHeaderSize + packed;
    if (terminated) frame[length++] = kSysexEnd;
    Write(frame.data(), length);
  }

  void WriteItemMessage(const std::vector<uint8_t>& record) {
    WriteFrame(kCommandPutItem, record.data(), record.size(), true);
  }

  // The sample-data message of one channel; false when part of the data could not be read
  // (those bytes are written as zeros, so the message keeps the length it announces).
  // `length` is the channel's byte length as the download's gates passed it.
  bool WriteSampleDataMessage(CWaveFile& wave, uint32_t length, uint16_t number, uint8_t channel) {
    uint8_t header[6];
    EncodeFixed16(header, number);
    EncodeFixed32(header + 2, length + kDownloadTrailerZeros);
    WriteFrame(kCommandDownloadHeader, header, sizeof header, false);

    std::vector<uint8_t> block(kDownloadBlockSize);
    WaveReadRequest request;
    request.remaining = length;
    request.capacity = kDownloadBlockSize;
    request.buffer = block.data();
    request.channel = channel;
    uint64_t owed = length;
    bool complete = true;
    while (owed > 0 && ok_) {
      wave.ReadChunk(request);
      const bool delivered = (request.status == kWaveOk || request.status == kWaveLastBlock) &&
                             request.delivered > 0 && request.delivered <= owed;
      if (!delivered) {
        complete = false;
        std::fill(block.begin(), block.end(), uint8_t{0});
        while (owed > 0 && ok_) {
          const size_t piece = static_cast<size_t>(std::min<uint64_t>(owed, block.size()));
          Write(block.data(), piece);
          owed -= piece;
        }
        break;
      }
      Write(block.data(), request.delivered);
      owed -= request.delivered;
    }
    uint8_t trailer[kDownloadTrailerZeros + 1] = {};
    trailer[kDownloadTrailerZeros] = kSysexEnd;
    Write(trailer, sizeof trailer);
    return complete;
  }

 private:
  ByteFile& file_;
  bool ok_ = true;
};

class SyxExport {
 public:
  SyxExport(CSynth& synth, SyxWriter& out) : synth_(synth), app_(synth.app()), out_(out) {}

  // False when a halt ended the export.
  bool WriteSampleHeaders() {
    const int limit = synth_.m_bank.SampleHeaderLimit();
    for (int h = 0; h < limit && out_.ok(); ++h) {
      if (!synth_.m_bank.sample_headers().IsOccupied(h)) continue;
      std::optional<SampleSource> source = FindSource(h);
      // A halt (asked for while a prompt of the search was up) ends the export where it
      // ends the bank send: before a found file's data, or after the header of a sample
      // whose file was not found.
      if (source && app_.m_bHalt) return false;
      // The search may have shown prompts, during which the bank could change.
      std::vector<uint8_t> header = synth_.m_bank.sample_headers().CopyOf(h);
      if (header.empty()) continue;
      if (source) {
        CWaveFile wave(source->path, app_.platform().Files());
        // A file the download would refuse gives no sample-data message, as one that does
        // not open.
        if (const std::optional<uint32_t> length = DownloadableChannelLength(wave)) {
          out_.WriteSampleDataMessage(wave, *length, static_cast<uint16_t>(h), source->channel);
          UpdateSampleHeaderFromWave(wave, header.data(), header.size(), source->channel);
        }
      }
      out_.WriteItemMessage(header);
      if (app_.m_bHalt) return false;
    }
    return true;
  }

  void WriteTable(const SlotTable& table, int end) {
    for (int slot = 0; slot < end && out_.ok(); ++slot) {
      if (table.IsOccupied(slot)) out_.WriteItemMessage(table.CopyOf(slot));
    }
  }

 private:
  // The WAV file of slot h and where it is, or nothing (no file stands behind the header,
  // or the user gave none).
  std::optional<SampleSource> FindSource(int h) {
    const CBank& bank = synth_.m_bank;
    std::string first, second, shown;
    SampleSource source;
    if (bank.m_nFormatVersion <= kOldestSampleRecordVersion) {
      const std::optional<WaveName> name = WaveNameFromSampleHeader(
          bank.sample_headers().BlockOf(h), bank.sample_headers().SizeOf(h));
      if (!name) return std::nullopt;
      source.channel = name->channel;
      first = DirectoryPart(bank.m_strFilePath) + name->file_name;
      second = remembered_ + name->file_name;
      shown = name->file_name;
    } else {
      const int index = bank.FindSampleRecord(h);
      if (index < 0) return std::nullopt;
      SampleRecordView record{bank.sample_records().BlockAt(static_cast<size_t>(index)),
                              bank.sample_records().SizeAt(static_cast<size_t>(index))};
      const std::optional<std::string_view> path = record.file_name();
      if (!path || path->empty()) return std::nullopt;
      source.channel = record.channel().value_or(1);
      first = std::string(*path);
      second = remembered_ + LastPathComponent(*path);
      shown = second;
    }
    Platform& platform = app_.platform();
    if (platform.FileExists(first)) {
      source.path = first;
    } else if (platform.FileExists(second)) {
      source.path = second;
    } else {
      std::string chosen;
      if (!AskForSubstituteWave(app_, shown) || !ChooseWaveFile(app_, chosen, remembered_)) {
        return std::nullopt;
      }
      remembered_ = DirectoryPart(chosen);
      source.path = chosen;
    }
    return source;
  }

  CSynth& synth_;
  CSorcomApp& app_;
  SyxWriter& out_;
  std::string remembered_;
};

}  // namespace

int16_t WriteSyxFile(CSynth& synth, const char* file_name) {
  const std::string target = ResolveWritePath(file_name != nullptr ? file_name : "");
  if (target.empty() || target.back() == '/') return kResultBankWrite;
  // Through the platform's file layer, so that a full disk or a failing write can be
  // brought about in tests.
  std::unique_ptr<ReplacingFile> replacing =
      ReplacingFile::Begin(synth.app().platform().Files(), target, nullptr);
  if (!replacing) return kResultBankWrite;

  SyxWriter out(replacing->file());
  SyxExport work(synth, out);
  if (work.WriteSampleHeaders()) {
    work.WriteTable(synth.m_bank.keymaps(), CBank::kKeymapSlots);
    work.WriteTable(synth.m_bank.programs(), CBank::kProgramSlots);
  }
  return out.ok() && replacing->Commit(nullptr) ? 0 : kResultBankWrite;
}

}  // namespace sorcom
