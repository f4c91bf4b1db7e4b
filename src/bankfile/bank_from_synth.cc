// See bank_from_synth.h.
#include "bankfile/bank_from_synth.h"

#include <array>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/item_record.h"
#include "frame/app.h"
#include "frame/notify.h"
#include "resources/strings.h"
#include "synth/commands.h"
#include "synth/synth.h"

namespace sorcom {
namespace {

constexpr int kStatusEvery = 30;
constexpr size_t kPercentPieceLimit = 255;

enum class Mode { kFullRead, kCheck };

struct Phase {
  uint8_t kind;
  unsigned text;
  SlotTable& (CBank::*table)();
};

constexpr std::array<Phase, 3> kPhases = {{
    {kItemKindProgram, kTextGettingPrograms, &CBank::programs},
    {kItemKindKeymap, kTextGettingKeymaps, &CBank::keymaps},
    {kItemKindSampleHeader, kTextGettingSamples, &CBank::sample_headers},
}};

class BankFromSynth {
 public:
  BankFromSynth(CSorcomApp& app, int16_t index, Mode mode) : app_(app), index_(index), mode_(mode) {
    limit_ = app.values.sample_header_limit;
    if (limit_ > CBank::kSampleHeaderSlots) limit_ = CBank::kSampleHeaderSlots;
    total_ = limit_ + CBank::kProgramSlots + CBank::kKeymapSlots;
  }

  void Run() {
    if (mode_ == Mode::kCheck && Halted()) return;
    app_.platform().SetWaitCursor(true);
    SendStatus(kPhases[0].text);
    if (!Halted() && Slots()) NotifyProgress(app_, 100, 100);
    app_.platform().SetWaitCursor(false);
  }

 private:
  bool Halted() const { return app_.m_bHalt != 0; }
  int SlotCount(size_t phase) const {
    return phase == 2 ? limit_ : (phase == 0 ? CBank::kProgramSlots : CBank::kKeymapSlots);
  }

  // Every phase and slot; false when a halt (or the synth's going away) ended it.
  bool Slots() {
    for (size_t p = 0; p < kPhases.size(); ++p) {
      for (int slot = 0; slot < SlotCount(p); ++slot) {
        if (app_.Synth(index_) == nullptr) return false;
        Visit(kPhases[p], slot);
        if (Halted()) return false;
        ++counter_;
        if (slot % kStatusEvery == 0) {
          SendStatus(kPhases[p].text);
          NotifyProgress(app_, counter_, total_);
        }
        app_.PumpMessages();
      }
      if (p + 1 < kPhases.size()) SendStatus(kPhases[p + 1].text);
    }
    return !Halted();
  }

  void SendStatus(unsigned text) {
    CSynth* synth = app_.Synth(index_);
    if (synth == nullptr) return;
    std::string argument = synth->name();
    AppendPercent(argument, MulDiv(counter_, 100, total_), kPercentPieceLimit);
    NotifyStatus(app_, text, argument.c_str());
  }

  // One slot. Every exchange may yield, so the synth and its table are looked up afresh
  // after each one.
  void Visit(const Phase& phase, int slot) {
    const uint16_t number = static_cast<uint16_t>(slot);
    std::array<uint8_t, kItemHeaderReplySize> header{};
    int32_t size = QueryItemHeader(*app_.Synth(index_), phase.kind, number, header);
    if (size > static_cast<int32_t>(SlotTable::kMaxBlockSize)) size = kCommandFailed;
    CSynth* synth = app_.Synth(index_);
    if (synth == nullptr || size == kCommandFailed) return;
    SlotTable& table = (synth->m_bank.*phase.table)();
    if (size == kCommandNone) {
      table.Erase(slot);
      return;
    }
    if (mode_ == Mode::kCheck && !Differs(table, slot, size, header)) return;

    std::vector<uint8_t> block;
    try {
      block.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      return;
    }
    if (GetItem(*synth, phase.kind, number, block.data(), static_cast<uint32_t>(size)) != 0) {
      return;
    }
    const ItemRecordView fetched{block.data(), block.size()};
    if (fetched.kind() != phase.kind || fetched.block_size() != static_cast<uint32_t>(size)) {
      return;
    }
    synth = app_.Synth(index_);
    if (synth == nullptr) return;
    (synth->m_bank.*phase.table)().Store(slot, std::move(block));
  }

  // The synth's item differs from the slot's record in size or in its 16 name bytes.
  static bool Differs(const SlotTable& table, int slot, int32_t size,
                      const std::array<uint8_t, kItemHeaderReplySize>& header) {
    if (table.SizeOf(slot) != size) return true;
    const auto stored = table.ViewOf(slot).name();
    return !stored ||
           std::memcmp(stored->data(), header.data() + kItemNameOffset, kItemNameSize) != 0;
  }

  CSorcomApp& app_;
  int16_t index_;
  Mode mode_;
  int limit_ = 0;
  int32_t total_ = 0;
  int32_t counter_ = 0;
};

}  // namespace

int16_t ReadBankFromSynth(CSorcomApp& app, int16_t synthIndex) {
  if (app.Synth(synthIndex) != nullptr) BankFromSynth(app, synthIndex, Mode::kFullRead).Run();
  return 1;
}

int16_t SyncBankWithSynth(CSorcomApp& app, int16_t synthIndex) {
  if (app.Synth(synthIndex) != nullptr) BankFromSynth(app, synthIndex, Mode::kCheck).Run();
  return 1;
}

}  // namespace sorcom
