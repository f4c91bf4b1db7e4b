// See send_wave.h.
#include "sample/send_wave.h"

#include <memory>

#include "bank/bank.h"
#include "bank/item_edits.h"
#include "bank/sample_record.h"
#include "base/result_codes.h"
#include "frame/app.h"
#include "sample/sample_download.h"
#include "sample/sample_header.h"
#include "synth/commands.h"
#include "synth/synth.h"
#include "synth/synth_bank_items.h"
#include "wave/wave_file.h"

namespace sorcom {
namespace {

constexpr int16_t kNoNumber = -1;
// Added to the file's data length before comparing with the free memory: 1000 bytes of data need
// at least 1064 free.
constexpr uint64_t kDownloadableSlack = 64;
constexpr uint32_t kDownloadablePatchMemory = 50;

bool NumberInRange(int number, const CBank& bank) {
  return number >= 0 && number < bank.SampleHeaderLimit();
}

// The numbers this call will use are all acceptable: -1 or in range; the second counts
// only for a two-channel file.
bool NumbersAcceptable(int16_t first, int16_t second, bool two_channels, const CBank& bank) {
  if (first != kNoNumber && !NumberInRange(first, bank)) return false;
  // A one-channel file passes whatever the second number is, because that number is never used for
  // it.
  if (two_channels && second != kNoNumber && !NumberInRange(second, bank)) return false;
  return true;
}

}  // namespace

void ReplaceSampleRecord(CBank& bank, const std::string& file_name, int number, uint8_t channel,
                         FileSystem& files) {
  for (size_t i = bank.NumSampleRecords(); i-- > 0;) {
    SampleRecordView record{bank.sample_records().BlockAt(i), bank.sample_records().SizeAt(i)};
    if (record.number() == number) bank.RemoveSampleRecordAt(i);
  }
  bank.AddSampleRecord(file_name, number, channel, files);
}

void ForgetAlias(CSynth& synth, int number) {
  CBank& bank = synth.m_bank;
  // Without an alias in the bank the synth is sent nothing.
  if (!bank.FindAlias(number, nullptr)) return;
  DeleteItem(synth, kItemKindAlias, static_cast<uint16_t>(number));  // outcome not looked at
  bank.RemoveAliasesOf(number);
}

int16_t IsSampleDownloadable(CSynth& synth, const char* file_name, int16_t* reason) {
  int16_t why = kDownloadable;
  if (file_name == nullptr) {
    why = kReasonNotWave;
  } else {
    const CWaveFile wave(file_name, synth.app().platform().Files());
    const uint16_t bits = wave.GetBitsPerSample();
    // No sample data, or a data chunk that claims more than the file holds, is no usable
    // WAV file either.
    if (wave.GetStatus() != kWaveOk || wave.GetChannels() == 0 || wave.GetSampleRate() == 0 ||
        wave.GetDataLength() == 0 || !wave.HasWholeData()) {
      why = kReasonNotWave;
    } else if (wave.GetFormatTag() != 1) {
      why = kReasonNotPcm;
    } else {
      const ReportPair memory = ReportFreeMemory(synth);
      if (uint64_t{memory.second} < uint64_t{wave.GetDataLength()} + kDownloadableSlack ||
          memory.first < kDownloadablePatchMemory) {
        why = kReasonNoMemory;
      } else if (bits != 8 && bits != 16) {
        why = kReasonBadBits;
      }
    }
  }
  if (reason != nullptr) *reason = why;
  return why == kDownloadable ? 1 : 0;
}

int16_t SendWavToSampleSlot(CSynth& synth, const char* file_name, int16_t root_key,
                            int16_t use_loop, int16_t first, int16_t second) {
  // The busy flag is waited for, then held, before any sample data goes out.
  BusyScope busy(synth.app(), BusyScope::kWaitFirst);
  int16_t result = kResultOk;
  if (file_name == nullptr) {
    result = kResultDownloadFailed;
  } else {
    const std::string name(file_name);
    FileSystem& files = synth.app().platform().Files();
    CWaveFile wave(name, files);
    const bool two_channels = wave.GetChannels() > 1;
    if (!HasUsableWaveFormat(wave) ||
        !NumbersAcceptable(first, second, two_channels, synth.m_bank)) {
      result = kResultDownloadFailed;
    }
    if (result == kResultOk && first != kNoNumber) {
      const int kind = two_channels ? kChannelFirst : kChannelWhole;
      SampleUnit unit(synth);
      if (!DownloadSampleData(wave, first, 1, 0, 100, synth)) {
        result = kResultDownloadFailed;
      } else {
        ForgetAlias(synth, first);
        ReplaceSampleRecord(synth.m_bank, name, first, static_cast<uint8_t>(kind), files);
        if (!BuildSampleHeader(name, wave, first, use_loop != 0, root_key, false, kind, synth)) {
          result = kResultSampleHeaderSend;
        }
      }
    }
    if (result == kResultOk && two_channels && second != kNoNumber) {
      SampleUnit unit(synth);
      if (!DownloadSampleData(wave, second, 2, 0, 100, synth)) {
        result = kResultDownloadFailed;
      } else {
        ForgetAlias(synth, second);
        ReplaceSampleRecord(synth.m_bank, name, second, kChannelSecond, files);
        if (!BuildSampleHeader(name, wave, second, use_loop != 0, root_key, false, kChannelSecond,
                               synth)) {
          result = kResultSampleHeaderSend;
        }
      }
    }
  }
  NoteSynthItemChange(synth);
  return result;
}

int16_t SendWavToScratchBank(CBank& bank, CSorcomApp& app, const char* file_name, int16_t root_key,
                             int16_t use_loop, int16_t first, int16_t second) {
  if (file_name == nullptr) return kResultDownloadFailed;
  const std::string name(file_name);
  const CWaveFile wave(name, app.platform().Files());
  const bool two_channels = wave.GetChannels() > 1;
  if (!HasUsableWaveFormat(wave) || !NumbersAcceptable(first, second, two_channels, bank)) {
    return kResultDownloadFailed;
  }
  const auto insert = [&](int16_t number, int kind) {
    ReplaceSampleRecord(bank, name, number, static_cast<uint8_t>(kind), app.platform().Files());
    SampleHeaderRecord record{};
    BuildSampleHeaderRecord(app, name, wave, static_cast<uint16_t>(number), use_loop != 0, root_key,
                            false, kind, record);
    // As the scratch bank's insert export: the header goes in, one change is counted.
    bank.PutSampleHeader(number, record.data(), record.size());
    CountChange(bank, 1);
  };
  if (first != kNoNumber) insert(first, two_channels ? kChannelFirst : kChannelWhole);
  if (two_channels && second != kNoNumber) insert(second, kChannelSecond);
  CountChange(bank, 1);
  return kResultOk;
}

}  // namespace sorcom
