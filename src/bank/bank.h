// CBank: the in-memory image of one bank of the synth. Its programs, keymaps and sample
// headers are kept byte for byte as the synth sends them (item_record.h), in slot tables
// indexed by item number (slot_table.h); beside them a dense list of sample records (which
// WAV file supplies a sample header's data, sample_record.h) and a dense alias table
// (alias_record.h). Every record is a block owned by the bank; operations copy what they
// are given and never keep a caller's pointer.
//
// Bounds: program and keymap slots are 0-511, sample-header slots 0-1023. A slot or
// number outside its table (negative ones included) is empty or not found, and no
// operation changes anything for it. Records handed in come with the number of bytes the
// caller has; nothing is read past that length. The sample-header limit (512 or 1024) of
// the library instance bounds the names list and the free-slot search; Clear empties all
// 1024 sample-header slots.
//
// A bank has no lock of its own: it is used only under the library lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bank/alias_record.h"
#include "bank/record_list.h"
#include "bank/slot_table.h"
#include "base/library_values.h"
#include "platform/files/file_system.h"

namespace sorcom {

class CBank {
 public:
  static constexpr int kProgramSlots = 512;
  static constexpr int kKeymapSlots = 512;
  static constexpr int kSampleHeaderSlots = 1024;
  static constexpr uint16_t kCurrentFormatVersion = 0x0102;
  // Free-slot searches start above the synth's own keymaps and built-in samples.
  static constexpr int kFirstUserKeymap = 130;
  static constexpr int kFirstUserSampleHeader = 330;

  // `values` is the library instance's shared values (non-null, outlives the bank).
  explicit CBank(const LibraryValues* values);
  virtual ~CBank();
  CBank(const CBank&) = delete;
  CBank& operator=(const CBank&) = delete;

  // Frees every record, empties both strings and sets the change counter to 0; the
  // format version keeps its value.
  void Clear();

  // Empties the slot; an empty slot is left as it is.
  void DeleteProgram(int slot);
  void DeleteKeymap(int slot);
  // With `withAlias`, the first alias record whose alias number is `slot` goes as well.
  void DeleteSampleHeader(int slot, bool withAlias);

  // Stores a copy of the record (data length + 22 bytes) in the slot, replacing what it
  // held, and answers the block size. A record that is refused (null, shorter than its
  // 22-byte header, claiming more bytes than `available`, longer than a size entry can
  // report, or a slot outside the table) answers 0 and leaves the slot as it was. When the
  // block cannot be allocated the answer is 0 and the slot is left empty. The record's
  // item number is not compared with the slot.
  uint16_t PutProgram(int slot, const uint8_t* record, size_t available);
  uint16_t PutKeymap(int slot, const uint8_t* record, size_t available);
  uint16_t PutSampleHeader(int slot, const uint8_t* record, size_t available);

  // Appends a copy of the 6-byte alias record; no check for an equal record is made.
  // False, nothing added, when fewer than 6 bytes are available or the table is full.
  bool AddAlias(const uint8_t* record, size_t available);
  bool AddAlias(uint16_t alias, uint16_t target);
  // As the synth files an alias: the first record for the same alias number is
  // overwritten in place (keeping its place in the table), otherwise the record is
  // appended. False, nothing changed, for fewer than 6 bytes or a full table.
  bool SetAlias(const uint8_t* record, size_t available);
  // Whether SetAlias of a record for `alias` would find room: a record to replace, or a
  // table that is not full.
  bool CanSetAlias(int alias) const;

  // Appends a sample record for `fileName` (up to its first NUL) and sample header
  // `number`, with the bits, rate and frame count read from the WAV file (0 when it
  // cannot be read). Nothing is added for number -1 or any number outside 0-1023, or when
  // the list is full.
  void AddSampleRecord(const std::string& fileName, int number, uint8_t channel,
                       FileSystem& files = DefaultFileSystem());
  // Makes `alias` play `target`: the first alias record of that alias number takes the new
  // target in place, or a record is appended when there is none. False when the table is
  // full or the alias number is outside 0-1023.
  bool SetAlias(uint16_t alias, uint16_t target);
  // Removes the first sample record of `number` (no alias resolution).
  void DeleteSampleRecord(int number);

  // The first alias record (in table order) whose alias number is `number`: true, and
  // its target through `target` when that is non-null.
  bool FindAlias(int number, uint16_t* target) const;
  // Removes every alias record of `number`.
  void RemoveAliasesOf(int number);
  // One step through the alias table: the target when `number` is an alias, else number.
  int ResolveSampleNumber(int number) const;
  // True when `number`, alias resolved, has a sample record.
  bool IsSampleExternal(int number) const;
  // Index of the first sample record of `number`, alias resolved; -1 when none.
  int FindSampleRecord(int number) const;
  // Index of the first sample record whose file name equals `fileName` byte for byte and
  // whose channel is `channel`; -1 when none.
  int FindSampleRecordByFile(std::string_view fileName, uint8_t channel) const;

  // The hint when it is a free slot of the table, else the first free slot from 130 to
  // 511 (keymaps) or from 330 to the sample-header limit - 1; -1 when none is free.
  int FindFreeKeymapSlot(int hint) const;
  int FindFreeSampleHeaderSlot(int hint) const;

  // Whether the record of `size` bytes equals the one in `slot` of the table its kind
  // byte selects (1 keymaps, 2 sample headers, 3 programs), byte 1 aside. The stored
  // record takes the given record's item number first, whatever the outcome. A size
  // larger than the stored block, or below 4 bytes, counts as different.
  bool IsSameItem(const uint8_t* record, size_t size, int slot);

  // Writes one 18-byte entry (item number, 16 name bytes) per occupied slot, in slot
  // order, while whole entries fit in `capacity` bytes; answers the entries written.
  int ListProgramNames(uint8_t* buffer, size_t capacity) const;
  int ListKeymapNames(uint8_t* buffer, size_t capacity) const;
  int ListSampleHeaderNames(uint8_t* buffer, size_t capacity) const;

  // ---- Copies between banks (bank_copy.cc).

  // This bank becomes a deep copy of `source`: its programs and keymaps, its sample
  // headers below the sample-header limit, every sample record and alias record (the
  // counts follow what was copied), the file path, description and format version. The
  // change counter is 0 afterwards. Copying a bank onto itself changes nothing.
  void CopyFrom(const CBank& source);
  // An exact copy of `source`: every sample-header slot whatever the limit, and the
  // change counter too (a snapshot to roll back to).
  void CloneFrom(const CBank& source);
  // Exchanges the whole contents (records, lists, strings, version, change counter) with
  // `other`, a bank of the same library instance (a bank read aside, taken whole only
  // when the read is good enough).
  void SwapContents(CBank& other);
  // Whether this bank's sample header in `slot` is the same as `source`'s header
  // `number`: the same size, the same name as text ignoring case, both with or both
  // without a sample record (with the same file name ignoring case when they have one),
  // the same bytes from the item data on, and the same alias shape: both plain, or both
  // aliases whose targets pass the same test on their records (or, held by neither bank,
  // are the same number).
  bool IsSameSampleHeaderAt(const CBank& source, int number, int slot) const;
  // The first of this bank's sample-header slots 0-511 that is the same as `source`'s
  // header `number`; true and the slot through `slot` (when non-null).
  bool FindSameSampleHeader(const CBank& source, int number, int* slot) const;
  // Brings into this bank everything the program record plays in `source`: the keymaps
  // of its layers, their sample headers, the sample records and alias records behind
  // them. A keymap or header whose number is taken here by something different moves to a
  // free number and the references to it (the layer in `program`, the keymap's entries,
  // the header's item number) are renumbered; material already here in the same form is
  // reused (an alias found here keeps its alias record). Only layers whose 16 bytes and keymap
  // entries whose 4 bytes lie inside their records are visited. Answers 0, or 5 when a keymap or
  // header had to move and no free number was left (what was copied until then stays; callers roll
  // back).
  int16_t CopyProgramReferences(const CBank& source, std::vector<uint8_t>& program);
  // Appends a copy of `source`'s sample record of `sourceNumber` (alias resolved) under
  // `number`, replacing any sample record of exactly `number`. False when `source` has
  // none or the list is full.
  bool CopySampleRecordFrom(const CBank& source, int sourceNumber, int number);

  // Slot tables, for code that fills, reads and empties slots directly (the tables keep
  // their own invariants).
  SlotTable& programs() { return programs_; }
  const SlotTable& programs() const { return programs_; }
  SlotTable& keymaps() { return keymaps_; }
  const SlotTable& keymaps() const { return keymaps_; }
  SlotTable& sample_headers() { return sample_headers_; }
  const SlotTable& sample_headers() const { return sample_headers_; }

  // The dense lists; change them through the operations below.
  const RecordList& sample_records() const { return sample_records_; }
  const RecordList& aliases() const { return aliases_; }
  // Appends a sample record block as read from a file or copied from another bank; the
  // block's size field must equal its length. False, nothing added, otherwise or when
  // the list is full.
  bool AppendSampleRecord(std::vector<uint8_t> block);
  bool RemoveSampleRecordAt(size_t index) { return sample_records_.RemoveAt(index); }
  // Puts a sample record block (checked as AppendSampleRecord checks it) in place of
  // entry `index`, keeping the list's order.
  bool ReplaceSampleRecordAt(size_t index, std::vector<uint8_t> block);
  // Entry `index` for changes of its fields in place (its size never changes); null when
  // there is no such entry.
  uint8_t* MutableSampleRecordAt(size_t index) { return sample_records_.MutableBlockAt(index); }
  bool RemoveAliasAt(size_t index) { return aliases_.RemoveAt(index); }

  uint16_t NumPrograms() const { return programs_.count(); }
  uint16_t NumKeymaps() const { return keymaps_.count(); }
  uint16_t NumSampleHeaders() const { return sample_headers_.count(); }
  uint16_t NumSampleRecords() const { return sample_records_.count(); }
  uint16_t NumAliases() const { return aliases_.count(); }

  // The library-wide sample-header limit, never above the table's 1024 slots.
  int SampleHeaderLimit() const;
  const LibraryValues* values() const { return values_; }

  // Edits of a scratch bank: dirty while above 0 (signed; it may go below 0).
  int16_t m_nChanges = 0;
  // The bank file this bank was last read from or written to; "Last Bank Loaded".
  std::string m_strFilePath;
  uint16_t m_nFormatVersion = kCurrentFormatVersion;
  std::string m_strDescription;

 private:
  uint16_t Put(SlotTable& table, int slot, const uint8_t* record, size_t available);
  static int ListNames(const SlotTable& table, int end, uint8_t* buffer, size_t capacity);
  void CopyContents(const CBank& source, int header_end);
  // Index of the first sample record of exactly `number`, or -1.
  int FindSampleRecordExact(int number) const;

  const LibraryValues* values_;
  SlotTable programs_{kProgramSlots};
  SlotTable keymaps_{kKeymapSlots};
  SlotTable sample_headers_{kSampleHeaderSlots};
  RecordList sample_records_;
  RecordList aliases_{kAliasRecordSize};
};

}  // namespace sorcom
