// See default_bank.h.
#include "sample/default_bank.h"

#include <cstdio>
#include <string>

#include "bank/bank.h"
#include "bank/item_record.h"
#include "base/coding.h"
#include "resources/rom_sample_tables.h"
#include "sample/default_records.h"
#include "sample/sample_header.h"

namespace sorcom {
namespace {

// Builds a full set of item records from the built-in sample tables and can load them into a bank.
// DefaultBankRecords makes the sample headers first and remembers which numbers exist, because the
// keymaps then pick from that list by position. FillDefaultBank empties the bank and sorts the
// same records into it by their kind byte.
constexpr uint8_t kRomFormat = 2;       // 8-bit samples
constexpr uint8_t kRomAmplitude = 246;  // the 8-bit default of "SmpHdrAmpAdjust"
constexpr int kRomRootKey = 60;

std::string Numbered(const char* prefix, int n) {
  char name[24];
  std::snprintf(name, sizeof name, "%s %03d", prefix, n);
  return name;
}

std::vector<uint8_t> RomSampleHeader(int number) {
  std::vector<uint8_t> record = MakeItemRecord(kItemKindSampleHeader, static_cast<uint16_t>(number),
                                               Numbered("ROM Sample", number),
                                               std::vector<uint8_t>(kSampleHeaderDataLength, 0));
  const uint32_t size = RomSampleSize(number);
  const uint32_t rate = RomSampleRate(number);
  EncodeFixed32(record.data() + kSampleHeaderEndOffset, size);
  EncodeFixed32(record.data() + kSampleHeaderLoopOffset, size);
  record[kSampleHeaderAmplitudeOffset] = kRomAmplitude;
  record[kSampleHeaderFormatOffset] = kRomFormat;
  record[kSampleHeaderPitchOffset] =
      SampleHeaderPitch(kRomRootKey, rate != 0 ? rate : kDefaultBankNominalRate);
  EncodeFixed16(record.data() + kSampleHeaderFixedOffset, kSampleHeaderFixedValue);
  return record;
}

}  // namespace

std::vector<std::vector<uint8_t>> DefaultBankRecords() {
  std::vector<std::vector<uint8_t>> records;
  std::vector<int> samples;
  for (int n = 0; n < kRomSampleCount; ++n) {
    if (!HasRomSample(n)) continue;
    samples.push_back(n);
    records.push_back(RomSampleHeader(n));
  }
  for (int k = 0; k < kDefaultBankPrograms; ++k) {
    records.push_back(MakeDefaultKeymapRecord(
        static_cast<uint16_t>(k), static_cast<uint16_t>(samples[k]), Numbered("ROM Keymap", k)));
  }
  for (int p = 0; p < kDefaultBankPrograms; ++p) {
    records.push_back(MakeDefaultProgramRecord(static_cast<uint16_t>(p), static_cast<uint16_t>(p),
                                               Numbered("ROM Program", p)));
  }
  return records;
}

void FillDefaultBank(CBank& bank) {
  bank.Clear();
  for (const std::vector<uint8_t>& record : DefaultBankRecords()) {
    const int number = DecodeFixed16(record.data() + kItemNumberOffset);
    switch (record[kItemKindOffset]) {
      case kItemKindSampleHeader:
        bank.PutSampleHeader(number, record.data(), record.size());
        break;
      case kItemKindKeymap:
        bank.PutKeymap(number, record.data(), record.size());
        break;
      default:
        bank.PutProgram(number, record.data(), record.size());
        break;
    }
  }
}

}  // namespace sorcom
