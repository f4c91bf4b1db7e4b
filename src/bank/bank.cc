// CBank primitives: see bank.h.
#include "bank/bank.h"

#include <algorithm>
#include <new>
#include <span>
#include <utility>

#include "bank/item_record.h"
#include "bank/names_entry.h"
#include "bank/sample_record.h"
#include "wave/wave_file.h"

namespace sorcom {

// Keeps a bank's items in three slot tables indexed by number, with sample records and aliases in
// two dense lists that are scanned from the front. Headers, aliases and sample records are tied
// together by number alone, so nothing here forces an alias target or a record's header to exist.
// Looking up sample data goes from the number, through at most one alias, to the first matching
// sample record. Where a list holds duplicates, its order therefore decides which entry counts,
// and replacing in place preserves that choice.
CBank::CBank(const LibraryValues* values) : values_(values) {}

CBank::~CBank() { Clear(); }

void CBank::Clear() {
  programs_.Clear();
  keymaps_.Clear();
  sample_headers_.Clear();
  sample_records_.Clear();
  aliases_.Clear();
  m_strFilePath.clear();
  m_strDescription.clear();
  m_nChanges = 0;
}

// The values_ pointer is left out because both banks belong to one library instance and share it.
// A new content member has to be added here by hand, or it would stay behind with the old bank.
void CBank::SwapContents(CBank& other) {
  std::swap(programs_, other.programs_);
  std::swap(keymaps_, other.keymaps_);
  std::swap(sample_headers_, other.sample_headers_);
  std::swap(sample_records_, other.sample_records_);
  std::swap(aliases_, other.aliases_);
  std::swap(m_nChanges, other.m_nChanges);
  std::swap(m_strFilePath, other.m_strFilePath);
  std::swap(m_nFormatVersion, other.m_nFormatVersion);
  std::swap(m_strDescription, other.m_strDescription);
}

int CBank::SampleHeaderLimit() const {
  // The clamp keeps loops that run up to this limit inside the table: a setting of 2000 gives
  // 1024, and a negative one gives 0, which makes such loops empty.
  int limit = values_ != nullptr ? values_->sample_header_limit : kSampleHeaderLimitAtLoad;
  return std::clamp(limit, 0, kSampleHeaderSlots);
}

namespace {

// Index of the first alias record for `alias`, or -1.
int FirstAliasIndex(const RecordList& aliases, int alias) {
  for (size_t i = 0; i < aliases.count(); ++i) {
    AliasRecordView view{aliases.BlockAt(i), aliases.SizeAt(i)};
    // The stored number is unsigned 16-bit and is compared as an int, so -1 doesn't match a stored
    // 0xFFFF. A record too short to hold an alias number yields an empty optional, which equals no
    // number.
    if (view.alias() == alias) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

// ---- Slots ---------------------------------------------------------------------------

void CBank::RemoveAliasesOf(int number) {
  for (int i; (i = FirstAliasIndex(aliases_, number)) >= 0;)
    aliases_.RemoveAt(static_cast<size_t>(i));
}

void CBank::DeleteProgram(int slot) { programs_.Erase(slot); }

void CBank::DeleteKeymap(int slot) { keymaps_.Erase(slot); }

void CBank::DeleteSampleHeader(int slot, bool withAlias) {
  if (!sample_headers_.InRange(slot)) return;
  if (withAlias) {
    if (const int i = FirstAliasIndex(aliases_, slot); i >= 0)
      aliases_.RemoveAt(static_cast<size_t>(i));
  }
  sample_headers_.Erase(slot);
}

// The size stored is the one the record's header claims, not `available`: with a data length of
// 100 and 200 bytes on hand, 122 are copied and 122 is returned. The record must not lie in the
// block already held by this slot, because that block is erased before the copy is made.
uint16_t CBank::Put(SlotTable& table, int slot, const uint8_t* record, size_t available) {
  if (record == nullptr || !table.InRange(slot)) return 0;
  ItemRecordView view{record, available};
  auto block_size = view.block_size();
  if (!view.is_complete() || !block_size || *block_size > SlotTable::kMaxBlockSize) return 0;
  // The record is acceptable: the old one goes first, so that an allocation failure
  // leaves the slot empty rather than holding a stale record.
  table.Erase(slot);
  if (!table.StoreCopy(slot, record, *block_size)) return 0;
  return static_cast<uint16_t>(*block_size);
}

uint16_t CBank::PutProgram(int slot, const uint8_t* record, size_t available) {
  return Put(programs_, slot, record, available);
}

uint16_t CBank::PutKeymap(int slot, const uint8_t* record, size_t available) {
  return Put(keymaps_, slot, record, available);
}

uint16_t CBank::PutSampleHeader(int slot, const uint8_t* record, size_t available) {
  return Put(sample_headers_, slot, record, available);
}

// ---- Aliases -------------------------------------------------------------------------

bool CBank::AddAlias(const uint8_t* record, size_t available) {
  // Extra bytes are ignored and the content isn't checked, neither the kind byte nor the range of
  // the two numbers.
  if (record == nullptr || available < kAliasRecordSize) return false;
  return aliases_.AppendCopy(record, kAliasRecordSize);
}

bool CBank::AddAlias(uint16_t alias, uint16_t target) {
  AliasRecord record = MakeAliasRecord(alias, target);
  return AddAlias(record.data(), record.size());
}

bool CBank::SetAlias(const uint8_t* record, size_t available) {
  if (record == nullptr || available < kAliasRecordSize) return false;
  AliasRecordView view{record, kAliasRecordSize};
  // The optional can be dereferenced untested because the view spans six bytes and the alias
  // number ends within the first four.
  const int index = FirstAliasIndex(aliases_, *view.alias());
  if (index < 0) return aliases_.AppendCopy(record, kAliasRecordSize);
  std::copy(record, record + kAliasRecordSize, aliases_.MutableBlockAt(static_cast<size_t>(index)));
  return true;
}

bool CBank::CanSetAlias(int alias) const {
  return !aliases_.full() || FirstAliasIndex(aliases_, alias) >= 0;
}

bool CBank::FindAlias(int number, uint16_t* target) const {
  // Adding an alias doesn't check its number, so the table may hold one above 1023; this test
  // means such a record is not found here.
  if (!sample_headers_.InRange(number)) return false;
  for (size_t i = 0; i < aliases_.count(); ++i) {
    AliasRecordView alias{aliases_.BlockAt(i), aliases_.SizeAt(i)};
    if (alias.alias() != number) continue;
    auto to = alias.target();
    if (!to) return false;  // cannot happen: the table holds 6-byte blocks only
    if (target != nullptr) *target = *to;
    return true;
  }
  return false;
}

int CBank::ResolveSampleNumber(int number) const {
  uint16_t target;
  // `target` starts uninitialized and is read only when FindAlias answers true, which it does only
  // after writing it. With aliases 400 to 401 and 401 to 402, number 400 gives 401, so a loop of
  // aliases can't hang the lookup.
  return FindAlias(number, &target) ? target : number;
}

// ---- Sample records ------------------------------------------------------------------

bool CBank::AppendSampleRecord(std::vector<uint8_t> block) {
  // The view points into `block`, so it must be used before the move below hands the bytes over.
  SampleRecordView view{block.data(), block.size()};
  if (!view.is_consistent() || block.size() > kSampleRecordMaxSize) return false;
  return sample_records_.Append(std::move(block));
}

bool CBank::ReplaceSampleRecordAt(size_t index, std::vector<uint8_t> block) {
  SampleRecordView view{block.data(), block.size()};
  if (!view.is_consistent() || block.size() > kSampleRecordMaxSize) return false;
  return sample_records_.ReplaceAt(index, std::move(block));
}

void CBank::AddSampleRecord(const std::string& fileName, int number, uint8_t channel,
                            FileSystem& files) {
  if (!sample_headers_.InRange(number) || sample_records_.full()) return;
  std::string name(fileName.c_str());  // the name ends at its first NUL
  SampleRecordFields fields;
  fields.number = static_cast<uint16_t>(number);
  fields.channel = channel;
  try {
    CWaveFile wave(name, files);
    uint16_t bits = wave.GetBitsPerSample();
    fields.bits_per_sample = static_cast<uint8_t>(bits);
    fields.sample_rate = wave.GetSampleRate();
    // A 32-bit product, wrapping as the record's field does.
    fields.sample_length =
        static_cast<uint32_t>(wave.GetFrameCount()) * static_cast<uint32_t>(bits);
  } catch (const std::bad_alloc&) {
    return;  // the WAV file object could not be made: nothing is added
  }
  std::vector<uint8_t> block;
  try {
    block = MakeSampleRecord(name, fields);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (block.empty()) return;  // a file name too long for a sample record
  sample_records_.Append(std::move(block));
}

int CBank::FindSampleRecordExact(int number) const {
  if (!sample_headers_.InRange(number)) return -1;
  for (size_t i = 0; i < sample_records_.count(); ++i) {
    SampleRecordView record{sample_records_.BlockAt(i), sample_records_.SizeAt(i)};
    if (record.number() == number) return static_cast<int>(i);
  }
  return -1;
}

void CBank::DeleteSampleRecord(int number) {
  // The exact search matters here: if 400 is an alias of 350, resolving it first would delete the
  // record that 350 itself plays from.
  int index = FindSampleRecordExact(number);
  if (index >= 0) sample_records_.RemoveAt(static_cast<size_t>(index));
}

bool CBank::IsSampleExternal(int number) const { return FindSampleRecord(number) >= 0; }

int CBank::FindSampleRecord(int number) const {
  if (!sample_headers_.InRange(number)) return -1;
  // The resolved number is range-checked again inside the exact search, so an alias target outside
  // the table gives -1. The index returned holds only until the list changes.
  return FindSampleRecordExact(ResolveSampleNumber(number));
}

int CBank::FindSampleRecordByFile(std::string_view fileName, uint8_t channel) const {
  for (size_t i = 0; i < sample_records_.count(); ++i) {
    SampleRecordView record{sample_records_.BlockAt(i), sample_records_.SizeAt(i)};
    if (record.channel() == channel && record.file_name() == fileName) return static_cast<int>(i);
  }
  return -1;
}

// ---- Free slots ----------------------------------------------------------------------

namespace {

int FindFreeSlot(const SlotTable& table, int hint, int first, int end) {
  // The hint is held to the table's range only, not to `first` and `end`: a free keymap slot 5 is
  // accepted although the scan starts at 130. A hint of -1 simply goes on to the scan.
  if (table.InRange(hint) && !table.IsOccupied(hint)) return hint;
  for (int slot = first; slot < end; ++slot) {
    if (!table.IsOccupied(slot)) return slot;
  }
  return -1;
}

}  // namespace

int CBank::FindFreeKeymapSlot(int hint) const {
  return FindFreeSlot(keymaps_, hint, kFirstUserKeymap, kKeymapSlots);
}

int CBank::FindFreeSampleHeaderSlot(int hint) const {
  // With a limit of 330 or less the scan covers no slots, and only a free hint can succeed.
  return FindFreeSlot(sample_headers_, hint, kFirstUserSampleHeader, SampleHeaderLimit());
}

// ---- Comparison ----------------------------------------------------------------------

bool CBank::IsSameItem(const uint8_t* record, size_t size, int slot) {
  if (record == nullptr || size < kItemDataLengthOffset) return false;
  SlotTable* table = nullptr;
  switch (record[kItemKindOffset]) {
    case kItemKindKeymap:
      table = &keymaps_;
      break;
    case kItemKindSampleHeader:
      table = &sample_headers_;
      break;
    case kItemKindProgram:
      table = &programs_;
      break;
    default:
      return false;
  }
  uint8_t* stored = table->MutableBlockOf(slot);
  if (stored == nullptr) return false;
  const size_t stored_size = table->SizeOf(slot);
  // The stored record takes the given item number, so that the number never decides; it
  // keeps it whatever the outcome, a block of another length included.
  if (FieldFits(stored_size, kItemNumberOffset, 2)) {
    stored[kItemNumberOffset] = record[kItemNumberOffset];
    stored[kItemNumberOffset + 1] = record[kItemNumberOffset + 1];
  }
  if (size > stored_size) return false;
  for (size_t i = 0; i < size; ++i) {
    if (i == kItemReservedOffset) continue;
    if (stored[i] != record[i]) return false;
  }
  return true;
}

// ---- Names lists ---------------------------------------------------------------------

int CBank::ListNames(const SlotTable& table, int end, uint8_t* buffer, size_t capacity) {
  if (buffer == nullptr) return 0;
  int written = 0;
  size_t used = 0;
  for (int slot = 0; slot < end; ++slot) {
    if (!table.IsOccupied(slot)) continue;
    // `used` never exceeds `capacity`, so the unsigned subtraction can't wrap. A buffer of 40
    // bytes takes two 18-byte entries, and the 4 bytes left over end the loop.
    if (capacity - used < kNamesEntrySize) break;
    // The number listed comes from the record, and Put doesn't compare that with the slot, so the
    // two may differ.
    ItemRecordView view = table.ViewOf(slot);
    // A record shorter than its header (stored directly from elsewhere) lists the slot
    // number and whatever name bytes it has.
    uint16_t number = view.number().value_or(static_cast<uint16_t>(slot));
    std::span<const uint8_t> name;
    if (auto full = view.name()) {
      name = *full;
    } else if (view.size > kItemNameOffset) {
      name = std::span<const uint8_t>(view.data + kItemNameOffset, view.size - kItemNameOffset);
    }
    EncodeNamesEntry(buffer + used, capacity - used, number, name);
    used += kNamesEntrySize;
    ++written;
  }
  return written;
}

int CBank::ListProgramNames(uint8_t* buffer, size_t capacity) const {
  return ListNames(programs_, kProgramSlots, buffer, capacity);
}

int CBank::ListKeymapNames(uint8_t* buffer, size_t capacity) const {
  return ListNames(keymaps_, kKeymapSlots, buffer, capacity);
}

int CBank::ListSampleHeaderNames(uint8_t* buffer, size_t capacity) const {
  // Headers at or above the limit stay stored but aren't listed: with a limit of 512, one in slot
  // 600 is left out.
  return ListNames(sample_headers_, SampleHeaderLimit(), buffer, capacity);
}

}  // namespace sorcom
