// Sample information from a bank's sample records and the ROM tables.
#include "sample/sample_info.h"

#include <cstring>
#include <optional>

#include "bank/bank.h"
#include "bank/sample_record.h"
#include "resources/rom_sample_tables.h"

namespace sorcom {
namespace {

// The first sample record of the number, alias resolved; none when it has no record.
std::optional<SampleRecordView> RecordOf(const CBank& bank, int number) {
  const int index = bank.FindSampleRecord(number);
  if (index < 0) return std::nullopt;
  const RecordList& records = bank.sample_records();
  return SampleRecordView{records.BlockAt(static_cast<size_t>(index)),
                          records.SizeAt(static_cast<size_t>(index))};
}

// One answer of a downloaded sample's record, or else of the ROM tables for a resolved
// built-in number, or else 0.
template <typename Value, typename FromRecord, typename FromRom>
Value Answer(const CBank& bank, int number, FromRecord from_record, FromRom from_rom) {
  if (auto record = RecordOf(bank, number))
    return static_cast<Value>(from_record(*record).value_or(0));
  const int resolved = bank.ResolveSampleNumber(number);
  return IsRomSampleNumber(resolved) ? static_cast<Value>(from_rom(resolved)) : Value{0};
}

}  // namespace

int16_t SampleFileName(const CBank& bank, int number, char* buffer, int16_t size) {
  if (buffer == nullptr) return kResultNullBuffer;
  auto record = RecordOf(bank, number);
  if (!record) return kResultNoSampleRecord;
  auto name = record->file_name();
  if (!name) return kResultNoSampleRecord;
  if (size <= 0) return kResultOk;
  const size_t capacity = static_cast<size_t>(size);
  const size_t n = name->size() < capacity ? name->size() : capacity - 1;
  std::memset(buffer, 0, capacity);
  std::memcpy(buffer, name->data(), n);
  return kResultOk;
}

uint32_t SampleRate(const CBank& bank, int number) {
  return Answer<uint32_t>(
      bank, number, [](const SampleRecordView& r) { return r.sample_rate(); }, RomSampleRate);
}

uint8_t SampleResolution(const CBank& bank, int number) {
  return Answer<uint8_t>(
      bank, number, [](const SampleRecordView& r) { return r.bits_per_sample(); },
      [](int) { return 8u; });
}

uint32_t SampleOriginalSize(const CBank& bank, int number) {
  return Answer<uint32_t>(
      bank, number, [](const SampleRecordView& r) { return r.sample_length(); }, RomSampleSize);
}

}  // namespace sorcom
