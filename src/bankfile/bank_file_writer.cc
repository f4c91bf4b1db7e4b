// WriteBankFile and SaveBankFile: see bank_file.h. The header is counted from exactly the
// records that are then written, in one pass over the bank that also gives the file's
// size; a second pass copies the records into one buffer of that size (at most
// kMostBuffered, drained as it fills), so a full bank costs one allocation and one write,
// with no list of its records. (Writing straight from the records with writev costs more:
// the kernel copies thousands of small pieces slower than one memcpy each.) The file is replaced
// through ReplacingFile, which decides from the target how (a new file renamed over it, a link
// followed, a read-only file refused, a file in a closed directory written in place).

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bank/bank.h"
#include "bank/sample_record.h"
#include "bankfile/bank_file.h"
#include "bankfile/bank_file_header.h"
#include "frame/app.h"
#include "platform/files/paths.h"
#include "platform/files/replace_file.h"

namespace sorcom {
namespace {

// The most bytes one write takes (a full bank of 4,096 records is about 431 KB): bigger
// files are written in pieces of this size rather than held whole in memory.
constexpr size_t kMostBuffered = 1024 * 1024;

// The sections of a bank file, in file order.
enum class Section { kProgram, kKeymap, kSampleHeader, kAlias, kSampleRecord };

// Calls visit(section, block, size) for every record of the bank in file order: the
// occupied slots of the program, keymap and sample-header tables (every sample-header
// slot, whatever the sample-header limit, which governs only what is sent to a synth),
// the aliases, then the sample records that hold a block. Stops at the first false.
template <typename Visit>
bool ForEachRecord(const CBank& bank, Visit&& visit) {
  auto table = [&](const SlotTable& t, int end, Section section) {
    for (int slot = 0; slot < end; ++slot) {
      const uint16_t size = t.SizeOf(slot);
      if (size != 0 && !visit(section, t.BlockOf(slot), size_t{size})) return false;
    }
    return true;
  };
  if (!table(bank.programs(), CBank::kProgramSlots, Section::kProgram) ||
      !table(bank.keymaps(), CBank::kKeymapSlots, Section::kKeymap) ||
      !table(bank.sample_headers(), CBank::kSampleHeaderSlots, Section::kSampleHeader)) {
    return false;
  }
  const RecordList& aliases = bank.aliases();
  for (size_t i = 0; i < aliases.count(); ++i) {
    if (!visit(Section::kAlias, aliases.BlockAt(i), aliases.SizeAt(i))) return false;
  }
  const RecordList& samples = bank.sample_records();
  for (size_t i = 0; i < samples.count(); ++i) {
    if (samples.BlockAt(i) == nullptr) continue;
    if (!visit(Section::kSampleRecord, samples.BlockAt(i), samples.SizeAt(i))) return false;
  }
  return true;
}

// The header that describes the records ForEachRecord hands out, and the size of the file
// they make with it.
struct BankImage {
  BankFileHeader header;
  size_t file_bytes = kBankHeaderSize;
};

BankImage BuildImage(const CBank& bank, uint16_t flag) {
  BankImage image;
  BankFileHeader& h = image.header;
  h.version = kBankFormatVersion;
  h.description = bank.m_strDescription.substr(0, kBankDescriptionSize);
  uint32_t p = 0, k = 0, s = 0, sample_record_bytes = 0;
  ForEachRecord(bank, [&](Section section, const uint8_t* block, size_t size) {
    const auto bytes = static_cast<uint32_t>(size);
    image.file_bytes += size;
    switch (section) {
      case Section::kProgram:
        p += bytes;
        ++h.program_count;
        break;
      case Section::kKeymap:
        k += bytes;
        ++h.keymap_count;
        break;
      case Section::kSampleHeader:
        s += bytes;
        ++h.sample_header_count;
        break;
      case Section::kAlias:
        ++h.alias_count;
        break;
      case Section::kSampleRecord:
        sample_record_bytes += bytes;
        h.sample_bytes += SampleRecordView{block, size}.sample_length().value_or(0);
        ++h.sample_record_count;
        break;
    }
    return true;
  });
  const uint32_t base = static_cast<uint32_t>(kBankHeaderSize);
  const uint32_t alias_bytes = static_cast<uint32_t>(kAliasRecordSize) * h.alias_count;
  h.program_offset = h.program_count != 0 ? base : 0;
  h.keymap_offset = h.keymap_count != 0 ? base + p : 0;
  h.sample_header_offset = h.sample_header_count != 0 ? base + p + k : 0;
  h.alias_offset = h.alias_count != 0 ? base + p + k + s : 0;
  h.sample_record_offset = h.sample_record_count != 0 ? base + p + k + s + alias_bytes : 0;
  h.stored_sample_count = flag != 0 ? h.sample_record_count : 0;
  h.stored_sample_offset =
      h.stored_sample_count != 0 ? base + p + k + s + alias_bytes + sample_record_bytes : 0;
  h.item_bytes = p + k + s;
  return image;
}

// Copies blocks into a buffer of `capacity` bytes and writes it out whenever it fills.
class BufferedWriter {
 public:
  BufferedWriter(ByteFile& file, size_t capacity)
      : file_(file), capacity_(std::max<size_t>(capacity, 1)), buffer_(new uint8_t[capacity_]) {}
  bool Write(const uint8_t* data, size_t n, FileError* error) {
    while (n > 0) {
      if (used_ == capacity_ && !Drain(error)) return false;
      const size_t piece = std::min(n, capacity_ - used_);
      std::memcpy(buffer_.get() + used_, data, piece);
      used_ += piece;
      data += piece;
      n -= piece;
    }
    return true;
  }
  bool Drain(FileError* error) {
    const size_t used = used_;
    used_ = 0;
    return used == 0 || file_.Write(buffer_.get(), used, error);
  }

 private:
  ByteFile& file_;
  const size_t capacity_;
  std::unique_ptr<uint8_t[]> buffer_;  // not zeroed: only the filled part is written
  size_t used_ = 0;
};

// Writes the header and the bank's records as the new contents of `target`; false with
// the cause on any failure.
bool WriteImage(const CBank& bank, const BankImage& image, const std::string& target,
                FileSystem& files, FileError* error) {
  std::unique_ptr<ReplacingFile> out = ReplacingFile::Begin(files, target, error);
  if (!out) return false;
  std::array<uint8_t, kBankHeaderSize> encoded{};
  image.header.EncodeTo(encoded);
  BufferedWriter buffered(out->file(), std::min(image.file_bytes, kMostBuffered));
  const bool ok = buffered.Write(encoded.data(), encoded.size(), error) &&
                  ForEachRecord(bank, [&](Section, const uint8_t* block, size_t size) {
                    return buffered.Write(block, size, error);
                  });
  return ok && buffered.Drain(error) && out->Commit(error);
}

}  // namespace

bool WriteBankFile(const char* fileName, uint16_t flag, CBank& bank, FileError* cause,
                   FileSystem& files) {
  FileError error = FileError::kNone;
  const std::string name = fileName != nullptr ? fileName : "";
  const std::string target = ResolveWritePath(name);
  if (target.empty() || target.back() == '/') {
    if (cause != nullptr) *cause = FileError::kNotFound;
    return false;
  }
  if (!WriteImage(bank, BuildImage(bank, flag), target, files, &error)) {
    if (cause != nullptr) *cause = error;
    return false;
  }
  bank.m_nFormatVersion = kBankFormatVersion;
  bank.m_strFilePath = name;
  if (cause != nullptr) *cause = FileError::kNone;
  return true;
}

bool SaveBankFile(CSorcomApp& app, const char* fileName, uint16_t flag, CBank& bank) {
  FileError cause = FileError::kNone;
  if (WriteBankFile(fileName, flag, bank, &cause, app.platform().Files())) return true;
  ReportFileError(app, fileName != nullptr ? fileName : "", cause);
  return false;
}

}  // namespace sorcom
