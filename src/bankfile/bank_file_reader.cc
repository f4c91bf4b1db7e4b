// ReadBankFile: see bank_file.h. The reader checks the header, then walks the sections
// in turn; the first damaged record ends the walk, and so does a section that announces
// records without saying where they are. Every record is checked against what
// the file has left before a block is allocated for it, so a header or record that
// claims more than the file holds never costs more memory than the file's own size.
#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "bank/alias_record.h"
#include "bank/bank.h"
#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "bankfile/bank_file.h"
#include "bankfile/bank_file_header.h"
#include "bankfile/bank_file_source.h"
#include "platform/files/paths.h"
#include "sample/sample_header.h"

namespace sorcom {
namespace {

constexpr uint16_t kMaxItemRecords = 512;
constexpr uint16_t kMaxSampleHeaderRecords = CBank::kSampleHeaderSlots;
constexpr uint16_t kMaxListRecords = 1024;
constexpr uint16_t kMaxSampleRecordNumber = 1024;
constexpr size_t kSampleRecordHeadSize = 6;

// How one record came out.
enum class Outcome { kStored, kSkipped, kDamaged };

class SectionReader {
 public:
  SectionReader(BankFileSource& source, CBank& bank) : source_(source), bank_(bank) {}

  // Item records of one table: `count` records from `offset`, each of the table's own
  // `kind` (a count that runs past its section meets the next section's records, of
  // another kind, and ends the read there). Records are numbered by their item number,
  // which must name a slot of the table.
  bool ReadItems(SlotTable& table, uint8_t kind, uint32_t offset, uint16_t count) {
    if (count != 0 && offset == 0) return false;
    const int slot_end = static_cast<int>(table.slot_count());
    uint64_t position = offset;
    for (uint16_t i = 0; i < count; ++i) {
      uint32_t length = 0;
      if (ReadItem(table, kind, slot_end, position, &length) == Outcome::kDamaged) return false;
      position += length;
    }
    return true;
  }

  bool ReadAliases(uint32_t offset, uint16_t count) {
    if (count != 0 && offset == 0) return false;
    uint64_t position = offset;
    for (uint16_t i = 0; i < count; ++i, position += kAliasRecordSize) {
      uint8_t record[kAliasRecordSize];
      if (source_.ReadAt(position, record, sizeof record) != BankFileSource::Status::kOk) {
        return false;
      }
      bank_.AddAlias(record, sizeof record);
    }
    return true;
  }

  bool ReadSampleRecords(uint32_t offset, uint16_t count) {
    if (count != 0 && offset == 0) return false;
    uint64_t position = offset;
    for (uint16_t i = 0; i < count; ++i) {
      uint32_t length = 0;
      if (ReadSampleRecord(position, &length) == Outcome::kDamaged) return false;
      position += length;
    }
    return true;
  }

 private:
  // The whole block of `length` bytes at `position`, or kDamaged when the file does not
  // hold it; kSkipped when it cannot be allocated.
  Outcome ReadBlock(uint64_t position, uint32_t length, std::vector<uint8_t>* block) {
    if (source_.Remaining(position) < length) return Outcome::kDamaged;
    try {
      block->resize(length);
    } catch (const std::bad_alloc&) {
      return Outcome::kSkipped;
    }
    return source_.ReadAt(position, block->data(), length) == BankFileSource::Status::kOk
               ? Outcome::kStored
               : Outcome::kDamaged;
  }

  Outcome ReadItem(SlotTable& table, uint8_t section_kind, int slot_end, uint64_t position,
                   uint32_t* length) {
    uint8_t header[kItemHeaderSize];
    if (source_.ReadAt(position, header, sizeof header) != BankFileSource::Status::kOk) {
      return Outcome::kDamaged;
    }
    const ItemRecordView view{header, sizeof header};
    const uint8_t kind = *view.kind();
    const uint16_t number = *view.number();
    *length = *view.block_size();
    if (kind != section_kind || number >= slot_end || *length > SlotTable::kMaxBlockSize) {
      return Outcome::kDamaged;
    }
    std::vector<uint8_t> block;
    const Outcome got = ReadBlock(position, *length, &block);
    if (got != Outcome::kStored) return got;
    return table.Store(number, std::move(block)) ? Outcome::kStored : Outcome::kSkipped;
  }

  Outcome ReadSampleRecord(uint64_t position, uint32_t* length) {
    uint8_t head[kSampleRecordHeadSize];
    if (source_.ReadAt(position, head, sizeof head) != BankFileSource::Status::kOk) {
      return Outcome::kDamaged;
    }
    const SampleRecordView view{head, sizeof head};
    *length = *view.block_size();
    if (*length < kSampleRecordOverhead || *length > kSampleRecordMaxSize ||
        *view.number() > kMaxSampleRecordNumber) {
      return Outcome::kDamaged;
    }
    std::vector<uint8_t> block;
    const Outcome got = ReadBlock(position, *length, &block);
    if (got != Outcome::kStored) return got;
    if (!SampleRecordView{block.data(), block.size()}.file_name()) return Outcome::kDamaged;
    return bank_.AppendSampleRecord(std::move(block)) ? Outcome::kStored : Outcome::kSkipped;
  }

  BankFileSource& source_;
  CBank& bank_;
};

// Sample records of an old bank: one per sample header whose name names a WAV file.
void MakeSampleRecordsFromNames(CBank& bank, FileSystem& files) {
  for (int slot = 0; slot < CBank::kSampleHeaderSlots; ++slot) {
    const SlotTable& headers = bank.sample_headers();
    if (!headers.IsOccupied(slot)) continue;
    const ItemRecordView view = headers.ViewOf(slot);
    const auto wave = WaveNameFromSampleHeader(view.data, view.size);
    if (wave) bank.AddSampleRecord(wave->file_name, *view.number(), wave->channel, files);
  }
}

// The header, or the result that ends the read.
uint16_t ReadHeader(BankFileSource& source, BankFileHeader* header) {
  std::array<uint8_t, kBankHeaderSize> bytes{};
  size_t got = 0;
  if (source.ReadAt(0, bytes.data(), bytes.size(), &got) == BankFileSource::Status::kError ||
      !header->DecodeFrom(bytes.data(), got) || !header->HasBankMagic()) {
    return kResultNotBankFile;
  }
  return kResultOk;
}

}  // namespace

uint16_t ReadBankFile(const char* fileName, CBank& bank, FileSystem& files) {
  bank.Clear();
  const std::string name = fileName != nullptr ? fileName : "";
  const std::string existing = ResolveExistingPath(name);
  if (existing.empty()) return kResultBankMissing;

  FileError error = FileError::kNone;
  std::unique_ptr<ByteFile> file = files.Open(existing, &error);
  if (!file) return kResultNotBankFile;  // exists, but cannot be opened: not readable as a bank
  BankFileSource source(std::move(file));

  BankFileHeader header;
  const uint16_t checked = ReadHeader(source, &header);
  if (checked != kResultOk) {
    source.Close();
    return checked;
  }

  // A file holds every sample-header slot, whatever the sample-header limit: the limit
  // governs what is sent to a synth, not what a bank keeps.
  header.program_count = std::min(header.program_count, kMaxItemRecords);
  header.keymap_count = std::min(header.keymap_count, kMaxItemRecords);
  header.sample_header_count = std::min(header.sample_header_count, kMaxSampleHeaderRecords);
  header.sample_record_count = std::min(header.sample_record_count, kMaxListRecords);
  header.alias_count = std::min(header.alias_count, kMaxListRecords);
  bank.m_nFormatVersion = header.version;
  bank.m_strDescription = header.description;

  SectionReader reader(source, bank);
  const bool whole =
      reader.ReadItems(bank.programs(), kItemKindProgram, header.program_offset,
                       header.program_count) &&
      reader.ReadItems(bank.keymaps(), kItemKindKeymap, header.keymap_offset,
                       header.keymap_count) &&
      reader.ReadItems(bank.sample_headers(), kItemKindSampleHeader, header.sample_header_offset,
                       header.sample_header_count) &&
      reader.ReadAliases(header.alias_offset, header.alias_count) &&
      (header.version <= kLastNameOnlyVersion ||
       reader.ReadSampleRecords(header.sample_record_offset, header.sample_record_count));
  if (header.version <= kLastNameOnlyVersion) MakeSampleRecordsFromNames(bank, files);

  source.Close();
  bank.m_strFilePath = name;
  return whole ? kResultOk : kResultBankRecord;
}

}  // namespace sorcom
