// Copies between banks: the whole-bank copy, the same-header test and the walk that
// brings a program's keymaps, sample headers, sample records and aliases into a bank.
#include <algorithm>
#include <utility>

#include "bank/alias_record.h"
#include "bank/bank.h"
#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "base/ascii.h"
#include "base/coding.h"
#include "base/result_codes.h"

namespace sorcom {
namespace {

// The identical-header search covers the first 512 sample headers, whatever the limit.
constexpr int kSameHeaderSearchEnd = 512;

void CopySlots(const SlotTable& from, SlotTable& to, int end) {
  for (int slot = 0; slot < end; ++slot) {
    if (from.IsOccupied(slot)) to.StoreCopy(slot, from.BlockOf(slot), from.SizeOf(slot));
  }
}

std::string_view RecordFileName(const CBank& bank, int index) {
  const RecordList& records = bank.sample_records();
  SampleRecordView view{records.BlockAt(static_cast<size_t>(index)),
                        records.SizeAt(static_cast<size_t>(index))};
  return view.file_name().value_or(std::string_view{});
}

// The header records alone: the same size, the same name ignoring case, both with or both
// without a sample record (alias resolved), the same file name ignoring case when they
// have one, and the same bytes from the item data on.
bool SameHeaderRecords(const CBank& source, int number, const CBank& here, int slot) {
  const ItemRecordView theirs = source.sample_headers().ViewOf(number);
  const ItemRecordView ours = here.sample_headers().ViewOf(slot);
  if (theirs.data == nullptr || ours.data == nullptr || theirs.size != ours.size) return false;
  if (theirs.size < kItemHeaderSize) return false;
  if (!EqualsNoCase(theirs.name_text().value_or(""), ours.name_text().value_or(""))) return false;
  const int their_record = source.FindSampleRecord(number);
  const int our_record = here.FindSampleRecord(slot);
  if ((their_record >= 0) != (our_record >= 0)) return false;
  if (their_record >= 0 &&
      !EqualsNoCase(RecordFileName(source, their_record), RecordFileName(here, our_record))) {
    return false;
  }
  return std::equal(theirs.data + kItemHeaderSize, theirs.data + theirs.size,
                    ours.data + kItemHeaderSize);
}

}  // namespace

void CBank::CopyFrom(const CBank& source) {
  CopyContents(source, std::min(SampleHeaderLimit(), kSampleHeaderSlots));
}

void CBank::CloneFrom(const CBank& source) {
  CopyContents(source, kSampleHeaderSlots);
  if (&source != this) m_nChanges = source.m_nChanges;
}

void CBank::CopyContents(const CBank& source, int header_end) {
  if (&source == this) return;
  Clear();
  CopySlots(source.programs_, programs_, kProgramSlots);
  CopySlots(source.keymaps_, keymaps_, kKeymapSlots);
  CopySlots(source.sample_headers_, sample_headers_, header_end);
  for (size_t i = 0; i < source.sample_records_.count(); ++i) {
    sample_records_.AppendCopy(source.sample_records_.BlockAt(i), source.sample_records_.SizeAt(i));
  }
  for (size_t i = 0; i < source.aliases_.count(); ++i) {
    aliases_.AppendCopy(source.aliases_.BlockAt(i), source.aliases_.SizeAt(i));
  }
  m_strFilePath = source.m_strFilePath;
  m_strDescription = source.m_strDescription;
  m_nFormatVersion = source.m_nFormatVersion;
}

// A header plays what its record says only together with its alias shape: a plain header
// plays its own data, an alias its target's. So a plain header matches only a plain one,
// and an alias only an alias whose target is the same header (or, where neither bank
// holds the target, the same target number, such as a built-in sample).
bool CBank::IsSameSampleHeaderAt(const CBank& source, int number, int slot) const {
  if (!SameHeaderRecords(source, number, *this, slot)) return false;
  uint16_t their_target = 0;
  uint16_t our_target = 0;
  const bool their_alias = source.FindAlias(number, &their_target);
  const bool our_alias = FindAlias(slot, &our_target);
  if (their_alias != our_alias) return false;
  if (!their_alias) return true;
  if (!source.sample_headers_.IsOccupied(their_target) && !sample_headers_.IsOccupied(our_target)) {
    return their_target == our_target;
  }
  return SameHeaderRecords(source, their_target, *this, our_target);
}

bool CBank::FindSameSampleHeader(const CBank& source, int number, int* slot) const {
  if (!source.sample_headers_.IsOccupied(number)) return false;
  for (int candidate = 0; candidate < kSameHeaderSearchEnd; ++candidate) {
    if (IsSameSampleHeaderAt(source, number, candidate)) {
      if (slot != nullptr) *slot = candidate;
      return true;
    }
  }
  return false;
}

bool CBank::SetAlias(uint16_t alias, uint16_t target) {
  if (!sample_headers_.InRange(alias)) return false;
  const AliasRecord record = MakeAliasRecord(alias, target);
  return SetAlias(record.data(), record.size());
}

bool CBank::CopySampleRecordFrom(const CBank& source, int sourceNumber, int number) {
  const int index = source.FindSampleRecord(sourceNumber);
  if (index < 0 || !sample_headers_.InRange(number)) return false;
  const uint8_t* block = source.sample_records_.BlockAt(static_cast<size_t>(index));
  std::vector<uint8_t> copy(block,
                            block + source.sample_records_.SizeAt(static_cast<size_t>(index)));
  if (!FieldFits(copy.size(), kSampleRecordNumberOffset, 2)) return false;
  EncodeFixed16(copy.data() + kSampleRecordNumberOffset, static_cast<uint16_t>(number));
  // A header's data must come from one file: an older record of the number never wins.
  while (FindSampleRecordExact(number) >= 0) DeleteSampleRecord(number);
  return sample_records_.Append(std::move(copy));
}

int16_t CBank::CopyProgramReferences(const CBank& source, std::vector<uint8_t>& program) {
  const int limit = SampleHeaderLimit();

  // Copies the source's sample header `h` into this bank, at `h` or (when that slot is
  // taken) at a free slot; its sample record follows unless `h` is an alias. Answers the
  // number used, -1 when the copy was not made, -2 when no free slot was left.
  auto copy_header = [&](int h, bool is_alias) -> int {
    const ItemRecordView header = source.sample_headers_.ViewOf(h);
    if (header.data == nullptr) return -1;
    std::vector<uint8_t> copy(header.data, header.data + header.size);
    int number = h;
    if (sample_headers_.IsOccupied(h)) {
      number = FindFreeSampleHeaderSlot(h);
      if (number < 0) return -2;
      ItemRecordWriter{copy.data(), copy.size()}.set_number(static_cast<uint16_t>(number));
    }
    sample_headers_.Store(number, std::move(copy));
    if (!is_alias && source.IsSampleExternal(h)) CopySampleRecordFrom(source, h, number);
    return number;
  };

  const ItemRecordView program_view{program.data(), program.size()};
  const size_t layers = program_view.layer_count().value_or(0);
  for (size_t layer = 0; layer < layers; ++layer) {
    const ItemRecordView current{program.data(), program.size()};
    auto keymap_number = current.layer_keymap(layer);  // only for a layer wholly inside
    if (!keymap_number) continue;
    const int k = *keymap_number;
    const ItemRecordView source_keymap = source.keymaps_.ViewOf(k);
    if (source_keymap.data == nullptr) continue;
    std::vector<uint8_t> keymap(source_keymap.data, source_keymap.data + source_keymap.size);
    ItemRecordWriter keymap_writer{keymap.data(), keymap.size()};
    bool headers_same_here = true;

    for (size_t entry = 0; source_keymap.entry_inside(entry); ++entry) {
      const int h = *source_keymap.entry_sample(entry);
      if (h >= limit || !source.sample_headers_.IsOccupied(h)) continue;
      if (!IsSameSampleHeaderAt(source, h, h)) headers_same_here = false;

      uint16_t target = 0;
      const bool is_alias = source.FindAlias(h, &target);
      int new_h = h;
      int found = -1;
      // A header found here already has the same alias shape (an alias found here plays
      // the same target), so its alias record stays as it is.
      const bool reused = FindSameSampleHeader(source, h, &found);
      if (reused) {
        new_h = found;
      } else {
        const int copied = copy_header(h, is_alias);
        if (copied == -2) return kResultNoFreeNumber;
        if (copied >= 0) new_h = copied;
      }
      keymap_writer.set_entry_sample(entry, static_cast<uint16_t>(new_h));

      if (is_alias && !reused) {
        int new_t = target;
        if (FindSameSampleHeader(source, target, &found)) {
          new_t = found;
        } else if (source.sample_headers_.IsOccupied(target)) {
          const int copied = copy_header(target, false);
          if (copied == -2) return kResultNoFreeNumber;
          if (copied >= 0) new_t = copied;
        }
        // One alias record per alias number, as the synth keeps them.
        SetAlias(static_cast<uint16_t>(new_h), static_cast<uint16_t>(new_t));
      }
    }

    // The keymap here is reused only when it equals the source's and plays the same
    // sample headers under the same numbers, so a reused keymap never plays other data.
    if (headers_same_here && IsSameItem(source_keymap.data, source_keymap.size, k)) {
      continue;
    }
    int new_k = k;
    if (keymaps_.IsOccupied(k)) {
      new_k = FindFreeKeymapSlot(k);
      if (new_k < 0) return kResultNoFreeNumber;
      keymap_writer.set_number(static_cast<uint16_t>(new_k));
      ItemRecordWriter{program.data(), program.size()}.set_layer_keymap(
          layer, static_cast<uint16_t>(new_k));
    }
    keymaps_.Store(new_k, std::move(keymap));
  }
  return 0;
}

}  // namespace sorcom
