// See bank_send.h.
#include "bankfile/bank_send.h"

#include <optional>
#include <string>
#include <vector>

#include "bank/alias_record.h"
#include "bank/bank.h"
#include "bank/sample_record.h"
#include "bankfile/bank_file.h"
#include "base/ascii.h"
#include "frame/app.h"
#include "frame/notify.h"
#include "resources/strings.h"
#include "sample/sample_download.h"
#include "sample/sample_header.h"
#include "sample/sample_locate.h"
#include "synth/commands.h"
#include "synth/synth.h"
#include "wave/wave_file.h"

namespace sorcom {
namespace {

// Sends a synth's whole bank to it: samples with their headers, then aliases, keymaps and
// programs. For each sample slot, FindSource looks for a wave file, SendSample downloads its data
// and refreshes the bank's records from it, and only then does the header go out. AfterSlot closes
// each sample, keymap and program slot with the halt check, the count and the message pump. A
// refused item ends the send at once, whereas a failed sample is only remembered for the final
// answer.
constexpr int kStatusEvery = 30;
constexpr size_t kPercentPieceLimit = 255;
constexpr uint16_t kOldestSampleRecordVersion = 256;

class BankSend {
 public:
  explicit BankSend(CSynth& synth) : synth_(synth), app_(synth.app()), bank_(synth.m_bank) {
    limit_ = bank_.SampleHeaderLimit();
    total_ = limit_ + CBank::kKeymapSlots + CBank::kProgramSlots;
  }

  int16_t Run(bool* halted, const CBank* underneath) {
    underneath_ = underneath;
    list_.Add(bank_.m_strFilePath);
    Status(kTextLoadingSamples);
    stage_ = Stage::kSamples;
    for (int i = 0; i < limit_; ++i) {
      reached_ = i;
      if (bank_.sample_headers().IsOccupied(i)) {
        const Step step = SendSample(i);
        if (step != Step::kGoOn) return Early(step, halted);
      }
      reached_ = i + 1;
      if (const Step step = AfterSlot(i, kTextLoadingSamples); step != Step::kGoOn) {
        return Early(step, halted);
      }
    }
    SendAliases();
    stage_ = Stage::kKeymaps;
    if (const Step step = SendTable(&CBank::keymaps, kTextLoadingKeymaps); step != Step::kGoOn) {
      return Early(step, halted);
    }
    stage_ = Stage::kPrograms;
    if (const Step step = SendTable(&CBank::programs, kTextLoadingPrograms); step != Step::kGoOn) {
      return Early(step, halted);
    }
    NotifyProgress(app_, 100, 100);
    return failed_ ? kResultSampleDownloads : kResultOk;
  }

 private:
  enum class Step { kGoOn, kHalted, kRefused };
  // Where the send is: its stage, and within it the first slot not sent yet (reached_).
  enum class Stage { kSamples, kKeymaps, kPrograms };

  int16_t Early(Step step, bool* halted) {
    if (step == Step::kRefused) return kResultNotAccepted;
    if (halted != nullptr) *halted = true;
    ForgetWhatWasNotSent(underneath_);
    return kResultOk;
  }

  // After a halt: the synth bank keeps what the synth holds. The slots not reached (below
  // the sample-header limit: the headers above it stay in the bank only, as a whole send
  // leaves them) take what the bank underneath holds there, or are emptied; the sample
  // records of the headers not reached and, while the aliases were not sent yet, every
  // alias below the limit follow them.
  void ForgetWhatWasNotSent(const CBank* underneath) {
    auto take = [&](SlotTable& table, const SlotTable* below, int slot) {
      table.Erase(slot);
      if (below == nullptr || !below->IsOccupied(slot)) return;
      table.StoreCopy(slot, below->BlockOf(slot), below->SizeOf(slot));
    };
    if (stage_ == Stage::kSamples) {
      const SlotTable* below = underneath != nullptr ? &underneath->sample_headers() : nullptr;
      for (int h = reached_; h < limit_; ++h) take(bank_.sample_headers(), below, h);
      for (size_t r = bank_.NumSampleRecords(); r-- > 0;) {
        const SampleRecordView record{bank_.sample_records().BlockAt(r),
                                      bank_.sample_records().SizeAt(r)};
        const int number = record.number().value_or(0);
        if (number >= reached_ && number < limit_) bank_.RemoveSampleRecordAt(r);
      }
      for (size_t a = bank_.NumAliases(); a-- > 0;) {
        if (BelowLimit(bank_, a)) bank_.RemoveAliasAt(a);
      }
      if (underneath != nullptr) {
        for (size_t r = 0; r < underneath->NumSampleRecords(); ++r) {
          const SampleRecordView record{underneath->sample_records().BlockAt(r),
                                        underneath->sample_records().SizeAt(r)};
          const int number = record.number().value_or(0);
          if (number >= reached_ && number < limit_) {
            const uint8_t* block = underneath->sample_records().BlockAt(r);
            bank_.AppendSampleRecord(
                std::vector<uint8_t>(block, block + underneath->sample_records().SizeAt(r)));
          }
        }
        for (size_t a = 0; a < underneath->NumAliases(); ++a) {
          if (BelowLimit(*underneath, a)) {
            bank_.AddAlias(underneath->aliases().BlockAt(a), underneath->aliases().SizeAt(a));
          }
        }
      }
    }
    if (stage_ != Stage::kPrograms) {
      const SlotTable* below = underneath != nullptr ? &underneath->keymaps() : nullptr;
      const int from = stage_ == Stage::kKeymaps ? reached_ : 0;
      for (int k = from; k < CBank::kKeymapSlots; ++k) take(bank_.keymaps(), below, k);
    }
    const SlotTable* below = underneath != nullptr ? &underneath->programs() : nullptr;
    const int from = stage_ == Stage::kPrograms ? reached_ : 0;
    for (int p = from; p < CBank::kProgramSlots; ++p) take(bank_.programs(), below, p);
  }

  // Alias record `a` of `bank` has its number and target below the limit (it is sent).
  bool BelowLimit(const CBank& bank, size_t a) const {
    const uint8_t* block = bank.aliases().BlockAt(a);
    if (block == nullptr) return false;
    const AliasRecordView view{block, bank.aliases().SizeAt(a)};
    return view.alias().value_or(limit_) < limit_ && view.target().value_or(limit_) < limit_;
  }

  bool Halted() const { return app_.m_bHalt != 0; }
  int32_t Percent() const { return MulDiv(counter_, 100, total_); }

  void Status(unsigned text) {
    std::string argument = synth_.name();
    AppendPercent(argument, Percent(), kPercentPieceLimit);
    NotifyStatus(app_, text, argument.c_str());
  }
  void PatchDelay() {
    app_.YieldingWait(static_cast<uint32_t>(static_cast<int32_t>(app_.values.patch_delay)));
  }

  // The file behind slot i's data and its channel, found (and maybe asked for); nothing
  // when the slot has none or it was not found.
  struct Source {
    std::string path;
    uint8_t channel = 1;
    std::string recorded;  // the sample record's file name (later versions)
  };
  std::optional<Source> FindSource(int i) {
    Source source;
    if (bank_.m_nFormatVersion <= kOldestSampleRecordVersion) {
      const std::optional<WaveName> name = WaveNameFromSampleHeader(
          bank_.sample_headers().BlockOf(i), bank_.sample_headers().SizeOf(i));
      if (!name) return std::nullopt;
      source.channel = name->channel;
      if (!LocateSampleFile(app_, source.path, list_, name->file_name)) return std::nullopt;
      return source;
    }
    if (!bank_.IsSampleExternal(i) || bank_.FindAlias(i, nullptr)) return std::nullopt;
    const int index = bank_.FindSampleRecord(i);
    SampleRecordView record{bank_.sample_records().BlockAt(static_cast<size_t>(index)),
                            bank_.sample_records().SizeAt(static_cast<size_t>(index))};
    const std::optional<std::string_view> name = record.file_name();
    if (!name) return std::nullopt;
    source.channel = record.channel().value_or(1);
    source.recorded = std::string(*name);
    list_.Add(source.recorded);
    if (!LocateSampleFile(app_, source.path, list_, source.recorded)) return std::nullopt;
    return source;
  }

  // The sample record of i takes the path its file was found under.
  void RewriteRecord(int i, const Source& source) {
    // A path that differs only in letter case counts as the same, and the record is left as it is.
    if (EqualsNoCase(source.path, source.recorded)) return;
    const int index = bank_.FindSampleRecord(i);
    if (index < 0) return;
    const size_t at = static_cast<size_t>(index);
    SampleRecordView old{bank_.sample_records().BlockAt(at), bank_.sample_records().SizeAt(at)};
    // The search may have let other code run, so the record is replaced only if it still names the
    // file that was searched for.
    if (old.file_name() != std::string_view(source.recorded)) return;  // changed meanwhile
    SampleRecordFields fields;
    // The replacement is built anew around the found path; fields the old record cannot supply
    // fall back to the slot number, the source's channel or 0.
    fields.number = old.number().value_or(static_cast<uint16_t>(i));
    fields.bits_per_sample = old.bits_per_sample().value_or(0);
    fields.channel = old.channel().value_or(source.channel);
    fields.sample_rate = old.sample_rate().value_or(0);
    fields.sample_length = old.sample_length().value_or(0);
    std::vector<uint8_t> block = MakeSampleRecord(source.path, fields);
    // An empty block means no record could be made for this path; the old one then stays.
    if (!block.empty()) bank_.ReplaceSampleRecordAt(at, std::move(block));
  }

  Step SendSample(int i) {
    std::optional<Source> source = FindSource(i);
    // The sample's data and its header go in as one unit: no other program's download
    // between them.
    std::optional<SampleUnit> unit;
    if (source) {
      unit.emplace(synth_);
      if (Halted()) return Step::kHalted;
      if (bank_.m_nFormatVersion > kOldestSampleRecordVersion) RewriteRecord(i, *source);
      CWaveFile wave(source->path, app_.platform().Files());
      if (HasUsableWaveFormat(wave)) {
        if (!DownloadSampleData(wave, i, source->channel, MulDiv(counter_, 100, total_),
                                MulDiv(counter_ + 1, 100, total_), synth_)) {
          failed_ = true;
        }
        // Looked up again: the download pumped messages.
        if (uint8_t* header = bank_.sample_headers().MutableBlockOf(i)) {
          UpdateSampleHeaderFromWave(wave, header, bank_.sample_headers().SizeOf(i),
                                     source->channel);
        }
        const int index = bank_.FindSampleRecord(i);
        if (index >= 0) {
          const size_t at = static_cast<size_t>(index);
          UpdateSampleRecordFromWave(wave, bank_.MutableSampleRecordAt(at),
                                     bank_.sample_records().SizeAt(at));
        }
      } else {
        failed_ = true;
      }
      Status(kTextLoadingSamples);
      NotifyProgress(app_, counter_, total_);
      NotifyUpdateRam(app_);
      PatchDelay();
    }
    const std::vector<uint8_t> header = bank_.sample_headers().CopyOf(i);
    if (header.empty()) return Step::kGoOn;  // deleted by another client meanwhile
    if (PutItem(synth_, header.data(), static_cast<uint32_t>(header.size())) == 0) {
      return Step::kRefused;
    }
    return Step::kGoOn;
  }

  Step AfterSlot(int slot, unsigned text) {
    // A halt that arrives during the pump below is seen here one slot later, or earlier in
    // SendSample if a source was found.
    if (Halted()) return Step::kHalted;
    ++counter_;
    if (slot % kStatusEvery == 0) {
      Status(text);
      NotifyProgress(app_, counter_, total_);
      // Slots 0, 30, 60 and so on report status, but the RAM update and the delay start at slot
      // 30, when some slots have gone out.
      if (slot != 0) {
        NotifyUpdateRam(app_);
        PatchDelay();
      }
    }
    app_.PumpMessages();
    return Step::kGoOn;
  }

  void SendAliases() {
    // A copy: each alias's exchange may let other clients change the table. An alias
    // whose number or target lies at or above the sample-header limit stays in the bank
    // only, as the headers there do.
    std::vector<std::vector<uint8_t>> aliases;
    for (size_t a = 0; a < bank_.NumAliases(); ++a) {
      const uint8_t* block = bank_.aliases().BlockAt(a);
      if (block == nullptr) continue;
      const AliasRecordView view{block, bank_.aliases().SizeAt(a)};
      // A field that cannot be read becomes limit_ and so fails the test. With a limit of 100,
      // alias 99 to target 40 is sent, while alias 100 or target 120 is skipped.
      if (view.alias().value_or(limit_) >= limit_ || view.target().value_or(limit_) >= limit_) {
        continue;
      }
      aliases.emplace_back(block, block + bank_.aliases().SizeAt(a));
    }
    for (const auto& alias : aliases) PutAlias(synth_, alias.data(), alias.size());
  }

  Step SendTable(SlotTable& (CBank::*table)(), unsigned text) {
    Status(text);
    const int slots = static_cast<int>((bank_.*table)().slot_count());
    for (int slot = 0; slot < slots; ++slot) {
      reached_ = slot;
      const std::vector<uint8_t> record = (bank_.*table)().CopyOf(slot);
      if (!record.empty() &&
          PutItem(synth_, record.data(), static_cast<uint32_t>(record.size())) == 0) {
        return Step::kRefused;
      }
      reached_ = slot + 1;
      if (const Step step = AfterSlot(slot, text); step != Step::kGoOn) return step;
    }
    return Step::kGoOn;
  }

  CSynth& synth_;
  CSorcomApp& app_;
  CBank& bank_;  // the synth's own bank: the object lives as long as the synth
  SearchDirectories list_;
  int limit_ = 0;
  int32_t total_ = 0;
  int32_t counter_ = 0;
  bool failed_ = false;
  Stage stage_ = Stage::kSamples;
  int reached_ = 0;
  const CBank* underneath_ = nullptr;
};

}  // namespace

int16_t SendBankToSynth(CSynth& synth, bool* halted, const CBank* underneath) {
  if (halted != nullptr) *halted = false;
  return BankSend(synth).Run(halted, underneath);
}

}  // namespace sorcom
