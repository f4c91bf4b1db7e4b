// Queries of the synth bank and the scratch bank: item dirty masks, bank dirtiness, free
// slots, counts and names lists, external samples and aliases, usage counts. A bad index
// answers 0 (the free-slot exports, which return codes, answer 114 or 115). Only the
// synth-bank counts and names lists look at the busy flag: they answer 0 while it is set.
#include <array>
#include <cstddef>

#include "api/indexed.h"
#include "api/local_exports.h"
#include "bank/item_edits.h"
#include "bank/item_record.h"
#include "bank/names_entry.h"
#include "bank/usage_count.h"
#include "base/result_codes.h"
#include "sorcom/sorcom.h"

using sorcom::CBank;
using sorcom::CSynth;
using sorcom::api::OnScratchBank;
using sorcom::api::OnSynth;
using sorcom::api::QueryScratchBank;
using sorcom::api::QuerySynth;

namespace {

// The kind selects the table in TableOfKind and the list function in Names, so both must know each
// value used here.
constexpr uint8_t kProgram = sorcom::kItemKindProgram;
constexpr uint8_t kKeymap = sorcom::kItemKindKeymap;
constexpr uint8_t kSampleHeader = sorcom::kItemKindSampleHeader;

// The current owner's bit in the number's mask; numbers outside the masks are clean.
template <size_t N>
int16_t OwnerBit(CSynth& synth, const std::array<uint32_t, N>& masks, int16_t number) {
  // Each item number has one 32-bit word, with one bit per owner slot. With a mask of 0xA, slot 3
  // gives 0xA >> 3 = 1, so dirty, while slot 2 gives 0xA >> 2 = 2, whose lowest bit is 0, so
  // clean. The range tests must come first: a negative number would turn into a huge index, and
  // shifting a 32-bit value by 32 or more, or by a negative amount, is undefined.
  const int16_t slot = synth.app().m_nOwnerSlot;
  if (number < 0 || static_cast<size_t>(number) >= N || slot < 0 || slot >= 32) return 0;
  return (masks[static_cast<size_t>(number)] >> slot) & 1u;
}

template <size_t N>
int16_t ItemDirty(int16_t synth, std::array<uint32_t, N> CSynth::*masks, int16_t number) {
  return QuerySynth<int16_t>(synth, 0, [&](CSynth& s) { return OwnerBit(s, s.*masks, number); });
}

// Writes a free slot through `out` (a null one gives 135, nothing written) and answers 0.
template <typename Find>
int16_t HandOutSlot(int16_t* out, Find&& find) {
  // The test comes before the search, so a null pointer also means that find never runs.
  if (out == nullptr) return sorcom::kResultNullBuffer;
  *out = static_cast<int16_t>(find());
  // The code and the slot travel separately, so a found slot 0 is not confused with the success
  // code 0.
  return sorcom::kResultOk;
}

// The table pointer is used without a test, so kind must be one that TableOfKind has a table for;
// the callers here pass the three constants above.
int16_t Count(const CBank& bank, uint8_t kind) {
  return static_cast<int16_t>(sorcom::TableOfKind(bank, kind)->count());
}

// The names list of a kind. The caller made the buffer 18 bytes per item from the count
// export; the library cannot see its size and writes at most that many entries.
int16_t Names(const CBank& bank, uint8_t kind, uint8_t* buffer) {
  const size_t count = sorcom::TableOfKind(bank, kind)->count();
  if (buffer == nullptr || count == 0) return 0;
  const size_t capacity = count * sorcom::kNamesEntrySize;
  switch (kind) {
    case kProgram:
      return static_cast<int16_t>(bank.ListProgramNames(buffer, capacity));
    case kKeymap:
      return static_cast<int16_t>(bank.ListKeymapNames(buffer, capacity));
    default:
      return static_cast<int16_t>(bank.ListSampleHeaderNames(buffer, capacity));
  }
}

int16_t SynthCount(int16_t synth, uint8_t kind) {
  return QuerySynth<int16_t>(
      synth, 0, [&](CSynth& s) -> int16_t { return s.app().m_bBusy ? 0 : Count(s.m_bank, kind); });
}
int16_t ScratchCount(int16_t bank, uint8_t kind) {
  return QueryScratchBank<int16_t>(bank, 0, [&](CBank& b) { return Count(b, kind); });
}
int16_t SynthNames(int16_t synth, uint8_t kind, uint8_t* buffer) {
  return QuerySynth<int16_t>(synth, 0, [&](CSynth& s) -> int16_t {
    return s.app().m_bBusy ? 0 : Names(s.m_bank, kind, buffer);
  });
}
int16_t ScratchNames(int16_t bank, uint8_t kind, uint8_t* buffer) {
  return QueryScratchBank<int16_t>(bank, 0, [&](CBank& b) { return Names(b, kind, buffer); });
}

// The target is written only when an alias is found, and a null target is allowed for callers that
// want just the yes or no. On 0 the caller's variable keeps its old value.
int16_t IsAlias(const CBank& bank, int16_t number, int16_t* target) {
  uint16_t to = 0;
  if (!bank.FindAlias(number, &to)) return 0;
  if (target != nullptr) *target = static_cast<int16_t>(to);
  return 1;
}

// Usage counts are int, and a plain cast could turn a large one negative: 40000 would come out as
// -25536. Here it becomes 32767, so a heavily used item still reads as used.
int16_t Saturated(int count) { return static_cast<int16_t>(count > 0x7FFF ? 0x7FFF : count); }

}  // namespace

namespace sorcom::local {

// The bit tested belongs to the application's current owner slot, so the same number can give
// another answer once that slot changes.
int16_t SORCOMISSAMPLEDIRTY(int16_t synth, int16_t number) {
  return ItemDirty(synth, &CSynth::m_sampleDirtyMasks, number);
}
int16_t SORCOMISPROGRAMDIRTY(int16_t synth, int16_t number) {
  return ItemDirty(synth, &CSynth::m_programDirtyMasks, number);
}
int16_t SORCOMISKEYMAPDIRTY(int16_t synth, int16_t number) {
  return ItemDirty(synth, &CSynth::m_keymapDirtyMasks, number);
}

int16_t SORCOMFINDUNUSEDKEYMAPSLOTINSYNTHBANK(int16_t synth, int16_t hint, int16_t* slot) {
  return OnSynth<int16_t>(synth, sorcom::kResultBadSynth, sorcom::kResultBadSynth, [&](CSynth& s) {
    return HandOutSlot(slot, [&] { return s.m_bank.FindFreeKeymapSlot(hint); });
  });
}
int16_t SORCOMFINDUNUSEDKEYMAPSLOTINSCRATCHBANK(int16_t bank, int16_t hint, int16_t* slot) {
  return OnScratchBank<int16_t>(
      bank, sorcom::kResultBadScratchBank, sorcom::kResultBadScratchBank,
      [&](CBank& b) { return HandOutSlot(slot, [&] { return b.FindFreeKeymapSlot(hint); }); });
}
int16_t SORCOMFINDUNUSEDSAMPLESLOTINSYNTHBANK(int16_t synth, int16_t hint, int16_t* slot) {
  return OnSynth<int16_t>(synth, sorcom::kResultBadSynth, sorcom::kResultBadSynth, [&](CSynth& s) {
    return HandOutSlot(slot, [&] { return s.m_bank.FindFreeSampleHeaderSlot(hint); });
  });
}
int16_t SORCOMFINDUNUSEDSAMPLESLOTINSCRATCHBANK(int16_t bank, int16_t hint, int16_t* slot) {
  return OnScratchBank<int16_t>(
      bank, sorcom::kResultBadScratchBank, sorcom::kResultBadScratchBank, [&](CBank& b) {
        return HandOutSlot(slot, [&] { return b.FindFreeSampleHeaderSlot(hint); });
      });
}

int16_t SORCOMGETNUMBEROFPROGRAMSINSYNTH(int16_t synth) { return SynthCount(synth, kProgram); }
int16_t SORCOMGETNUMBEROFKEYMAPSINSYNTH(int16_t synth) { return SynthCount(synth, kKeymap); }
int16_t SORCOMGETNUMBEROFSAMPLESINSYNTH(int16_t synth) { return SynthCount(synth, kSampleHeader); }
int16_t SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(int16_t bank) {
  return ScratchCount(bank, kProgram);
}
int16_t SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK(int16_t bank) { return ScratchCount(bank, kKeymap); }
int16_t SORCOMGETNUMBEROFSAMPLESINSCRATCHBANK(int16_t bank) {
  return ScratchCount(bank, kSampleHeader);
}

// Size the buffer with SORCOMGETNUMBEROFPROGRAMSINSYNTH first, since the keymap and sample counts
// come from other tables. The same pairing by kind and bank holds for the other names exports.
int16_t SORCOMGETPROGRAMNAMESANDIDSINSYNTH(int16_t synth, uint8_t* buffer) {
  return SynthNames(synth, kProgram, buffer);
}
int16_t SORCOMGETKEYMAPNAMESANDIDSINSYNTH(int16_t synth, uint8_t* buffer) {
  return SynthNames(synth, kKeymap, buffer);
}
int16_t SORCOMGETSAMPLENAMESANDIDSINSYNTH(int16_t synth, uint8_t* buffer) {
  return SynthNames(synth, kSampleHeader, buffer);
}
int16_t SORCOMGETPROGRAMNAMESANDIDSINSCRATCHBANK(int16_t bank, uint8_t* buffer) {
  return ScratchNames(bank, kProgram, buffer);
}
int16_t SORCOMGETKEYMAPNAMESANDIDSINSCRATCHBANK(int16_t bank, uint8_t* buffer) {
  return ScratchNames(bank, kKeymap, buffer);
}
int16_t SORCOMGETSAMPLENAMESANDIDSINSCRATCHBANK(int16_t bank, uint8_t* buffer) {
  return ScratchNames(bank, kSampleHeader, buffer);
}

// This tests a change counter for the whole bank, not the item masks, so it does not depend on the
// current owner slot.
int16_t SORCOMISSYNTHBANKDIRTY(int16_t synth) {
  return QuerySynth<int16_t>(synth, 0, [](CSynth& s) -> int16_t { return s.m_nSynthChanges > 0; });
}
// Opening a bank file into the scratch bank or saving it to one sets this counter to 0, while
// copying a whole synth bank into it counts one change, so a fresh copy reads as dirty until it is
// saved.
int16_t SORCOMISSCRATCHBANKDIRTY(int16_t bank) {
  return QueryScratchBank<int16_t>(bank, 0, [](CBank& b) -> int16_t { return b.m_nChanges > 0; });
}

int16_t SORCOMISSAMPLEEXTERNALINSYNTH(int16_t synth, int16_t number) {
  return QuerySynth<int16_t>(
      synth, 0, [&](CSynth& s) -> int16_t { return s.m_bank.IsSampleExternal(number); });
}
int16_t SORCOMISSAMPLEEXTERNALINSCRATCHBANK(int16_t bank, int16_t number) {
  return QueryScratchBank<int16_t>(bank, 0,
                                   [&](CBank& b) -> int16_t { return b.IsSampleExternal(number); });
}
int16_t SORCOMISSAMPLEANALIASINSYNTH(int16_t synth, int16_t number, int16_t* target) {
  return QuerySynth<int16_t>(synth, 0,
                             [&](CSynth& s) { return IsAlias(s.m_bank, number, target); });
}
int16_t SORCOMISSAMPLEANALIASINSCRATCHBANK(int16_t bank, int16_t number, int16_t* target) {
  return QueryScratchBank<int16_t>(bank, 0, [&](CBank& b) { return IsAlias(b, number, target); });
}

int16_t SORCOMGETSAMPLEHDRUSAGECOUNTINSYNTHBANK(int16_t synth, int16_t number) {
  return QuerySynth<int16_t>(synth, 0, [&](CSynth& s) {
    return Saturated(sorcom::SampleHeaderUsageCount(s.m_bank, number));
  });
}
int16_t SORCOMGETSAMPLEHDRUSAGECOUNTINSCRATCHBANK(int16_t bank, int16_t number) {
  return QueryScratchBank<int16_t>(
      bank, 0, [&](CBank& b) { return Saturated(sorcom::SampleHeaderUsageCount(b, number)); });
}
int16_t SORCOMGETSAMPLEUSAGECOUNTINSYNTHBANK(int16_t synth, int16_t number) {
  return QuerySynth<int16_t>(
      synth, 0, [&](CSynth& s) { return Saturated(sorcom::SampleUsageCount(s.m_bank, number)); });
}
int16_t SORCOMGETSAMPLEUSAGECOUNTINSCRATCHBANK(int16_t bank, int16_t number) {
  return QueryScratchBank<int16_t>(
      bank, 0, [&](CBank& b) { return Saturated(sorcom::SampleUsageCount(b, number)); });
}

}  // namespace sorcom::local
