// WriteBankFile and SaveBankFile: see bank_file.h. The header is built from exactly the
// records that are then written; the records go out through a write-behind buffer so a
// full bank costs a few large writes. The file is replaced through ReplacingFile, which
// decides from the target how (a new file renamed over it, a link followed, a read-only
// file refused, a file in a closed directory written in place).

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/sample_record.h"
#include "bankfile/bank_file.h"
#include "bankfile/bank_file_header.h"
#include "frame/app.h"
#include "platform/files/paths.h"
#include "platform/files/replace_file.h"

namespace sorcom {
namespace {

constexpr size_t kWriteBuffer = 64 * 1024;

// The records of one bank in file order, and the header that describes them.
struct BankImage {
  std::vector<std::pair<const uint8_t*, size_t>> blocks;
  BankFileHeader header;
};

// Adds the occupied slots of a table; answers their total size.
uint32_t AddTable(const SlotTable& table, int end, BankImage& image, uint16_t* count) {
  uint32_t bytes = 0;
  *count = 0;
  for (int slot = 0; slot < end; ++slot) {
    const uint16_t size = table.SizeOf(slot);
    if (size == 0) continue;
    image.blocks.emplace_back(table.BlockOf(slot), size);
    bytes += size;
    ++*count;
  }
  return bytes;
}

BankImage BuildImage(const CBank& bank, uint16_t flag) {
  BankImage image;
  BankFileHeader& h = image.header;
  h.version = kBankFormatVersion;
  h.description = bank.m_strDescription.substr(0, kBankDescriptionSize);
  const uint32_t p = AddTable(bank.programs(), CBank::kProgramSlots, image, &h.program_count);
  const uint32_t k = AddTable(bank.keymaps(), CBank::kKeymapSlots, image, &h.keymap_count);
  // Every sample-header slot, whatever the sample-header limit (which governs only what
  // is sent to a synth).
  const uint32_t s =
      AddTable(bank.sample_headers(), CBank::kSampleHeaderSlots, image, &h.sample_header_count);
  const RecordList& aliases = bank.aliases();
  h.alias_count = aliases.count();
  for (size_t i = 0; i < aliases.count(); ++i) {
    image.blocks.emplace_back(aliases.BlockAt(i), aliases.SizeAt(i));
  }
  const RecordList& samples = bank.sample_records();
  uint32_t sample_record_bytes = 0;
  for (size_t i = 0; i < samples.count(); ++i) {
    if (samples.BlockAt(i) == nullptr) continue;
    const size_t size = samples.SizeAt(i);
    image.blocks.emplace_back(samples.BlockAt(i), size);
    sample_record_bytes += static_cast<uint32_t>(size);
    h.sample_bytes +=
        SampleRecordView{samples.BlockAt(i), size}.sample_length().value_or(0);
    ++h.sample_record_count;
  }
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

class BufferedWriter {
 public:
  explicit BufferedWriter(ByteFile& file) : file_(file) { buffer_.reserve(kWriteBuffer); }
  bool Write(const uint8_t* data, size_t n, FileError* error) {
    if (buffer_.size() + n > kWriteBuffer && !Drain(error)) return false;
    if (n >= kWriteBuffer) return file_.Write(data, n, error);
    buffer_.insert(buffer_.end(), data, data + n);
    return true;
  }
  bool Drain(FileError* error) {
    if (buffer_.empty()) return true;
    const bool ok = file_.Write(buffer_.data(), buffer_.size(), error);
    buffer_.clear();
    return ok;
  }

 private:
  ByteFile& file_;
  std::vector<uint8_t> buffer_;
};

// Writes the image as the new contents of `target`; false with the cause on any failure.
bool WriteImage(const BankImage& image, const std::string& target, FileSystem& files,
                FileError* error) {
  std::unique_ptr<ReplacingFile> out = ReplacingFile::Begin(files, target, error);
  if (!out) return false;
  ByteFile& file = out->file();
  std::array<uint8_t, kBankHeaderSize> header{};
  image.header.EncodeTo(header);
  BufferedWriter buffered(file);
  bool ok = file.Seek(0, error) && buffered.Write(header.data(), header.size(), error);
  for (size_t i = 0; ok && i < image.blocks.size(); ++i) {
    ok = buffered.Write(image.blocks[i].first, image.blocks[i].second, error);
  }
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
  if (!WriteImage(BuildImage(bank, flag), target, files, &error)) {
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
