// See bank_from_synth.h.
#include "bankfile/bank_from_synth.h"

#include <array>
#include <cstring>
#include <new>
#include <string>
#include <utility>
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
// A synth that leaves this many requests in a row unanswered has stopped answering: an
// isolated loss (a packet on a network link) costs one timeout, while going on would
// cost a timeout for each of the 1,536 and more slots, near an hour at the usual timeout.
constexpr int kUnansweredInARow = 10;
constexpr size_t kPercentPieceLimit = 255;

enum class Mode { kFullRead, kCheck };

// The table is a pointer to a CBank accessor rather than a reference, so it can be applied to
// whichever bank the synth lookup yields at that moment.
struct Phase {
  uint8_t kind;
  unsigned text;
  SlotTable& (CBank::*table)();
};

// SlotCount picks the slot range by position in this array, so the order here and the tests there
// must change together.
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

  // Every phase and slot; false when a halt, the synth's going away or its silence ended
  // it.
  bool Slots() {
    for (size_t p = 0; p < kPhases.size(); ++p) {
      for (int slot = 0; slot < SlotCount(p); ++slot) {
        if (app_.Synth(index_) == nullptr) return false;
        if (!Visit(kPhases[p], slot)) {
          if (unanswered_ == 0) silent_since_ = {p, slot};
          if (++unanswered_ == kUnansweredInARow) {
            ForgetUnconfirmed();
            return false;
          }
        } else {
          unanswered_ = 0;
        }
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

  // One slot; false when an exchange of it went unanswered. Every exchange may yield, so
  // the synth and its table are looked up afresh after each one.
  bool Visit(const Phase& phase, int slot) {
    const uint16_t number = static_cast<uint16_t>(slot);
    std::array<uint8_t, kItemHeaderReplySize> header{};
    int32_t size = QueryItemHeader(*app_.Synth(index_), phase.kind, number, header);
    if (size == kCommandFailed) return false;
    if (size > static_cast<int32_t>(SlotTable::kMaxBlockSize)) return true;
    CSynth* synth = app_.Synth(index_);
    if (synth == nullptr) return true;
    SlotTable& table = (synth->m_bank.*phase.table)();
    if (size == kCommandNone) {
      table.Erase(slot);
      return true;
    }
    if (mode_ == Mode::kCheck && !Differs(table, slot, size, header)) return true;

    std::vector<uint8_t> block;
    try {
      block.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      return true;
    }
    if (GetItem(*synth, phase.kind, number, block.data(), static_cast<uint32_t>(size)) != 0) {
      return false;
    }
    const ItemRecordView fetched{block.data(), block.size()};
    if (fetched.kind() != phase.kind || fetched.block_size() != static_cast<uint32_t>(size)) {
      return true;
    }
    synth = app_.Synth(index_);
    if (synth == nullptr) return true;
    (synth->m_bank.*phase.table)().Store(slot, std::move(block));
    return true;
  }

  // The synth stopped answering: from the first slot of the unanswered run on, the synth
  // bank can no longer say what the synth holds, so it holds nothing there.
  void ForgetUnconfirmed() {
    CSynth* synth = app_.Synth(index_);
    if (synth == nullptr) return;
    for (size_t p = silent_since_.first; p < kPhases.size(); ++p) {
      SlotTable& table = (synth->m_bank.*kPhases[p].table)();
      for (int slot = p == silent_since_.first ? silent_since_.second : 0; slot < SlotCount(p);
           ++slot) {
        table.Erase(slot);
      }
    }
  }

  // The synth's item differs from the slot's record in size or in its 16 name bytes.
  static bool Differs(const SlotTable& table, int slot, int32_t size,
                      const std::array<uint8_t, kItemHeaderReplySize>& header) {
    if (table.SizeOf(slot) != size) return true;
    const auto stored = table.ViewOf(slot).name();
    // A stored record too short to yield a name counts as different and is fetched again.
    return !stored ||
           std::memcmp(stored->data(), header.data() + kItemNameOffset, kItemNameSize) != 0;
  }

  CSorcomApp& app_;
  int16_t index_;
  Mode mode_;
  int limit_ = 0;
  int32_t total_ = 0;
  int32_t counter_ = 0;
  int unanswered_ = 0;                         // requests unanswered in a row
  std::pair<size_t, int> silent_since_{0, 0};  // phase and slot where that run began
};

}  // namespace

int16_t ReadBankFromSynth(CSorcomApp& app, int16_t synthIndex) {
  // Without a synth at this index nothing is shown or changed, and the answer is still 1.
  if (app.Synth(synthIndex) != nullptr) BankFromSynth(app, synthIndex, Mode::kFullRead).Run();
  return 1;
}

int16_t SyncBankWithSynth(CSorcomApp& app, int16_t synthIndex) {
  if (app.Synth(synthIndex) != nullptr) BankFromSynth(app, synthIndex, Mode::kCheck).Run();
  return 1;
}

}  // namespace sorcom
