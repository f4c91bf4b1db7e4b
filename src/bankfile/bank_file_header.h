// The header of a bank file (".sbf"), with every field at a named offset. All numbers are
// little-endian; offsets count from the start of the file.
//
// Current header (format version 258, the only one written), 264 bytes:
//   0   magic, 32 bytes, NUL-terminated text: "SORVELLO" ("Sorvello" also read)
//   32  kind, 32 bytes: "Bank"           64  format version (u16)      66  reserved
//   68  program count   70 keymap count  72  sample-header count       74  stored-sample count
//   76  reserved (u32)  80 program offset 84 keymap offset  88 sample-header offset
//   92  stored-sample offset   96 item bytes   100 sample bytes
//   104 description, 64 bytes, zero-padded (no NUL when it fills all 64)
//   168 sample-record count (u16)   170 sample-record offset (u32)
//   174 alias count (u16)           176 alias offset (u32)          180 reserved, 84 bytes
//
// Old header (versions 257 and below, read only), 258 bytes: the same fields from offset
// 64 on, packed without the reserved words and without the alias section: version 64,
// counts 66/68/70/72, offsets 74/78/82/86, item bytes 90, sample bytes 94, description
// 98, sample-record count 162, sample-record offset 164.
//
// BankFileHeader holds the decoded fields; EncodeTo writes the current layout, DecodeFrom
// reads either layout from a block of known length (false when it is too short).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/coding.h"

namespace sorcom {

inline constexpr size_t kBankHeaderSize = 264;
inline constexpr size_t kOldBankHeaderSize = 258;
inline constexpr uint16_t kBankFormatVersion = 0x0102;
// Versions above this one carry the current header.
inline constexpr uint16_t kLastOldHeaderVersion = 0x0101;
// Versions up to this one carry no sample records: they are made from sample-header names.
inline constexpr uint16_t kLastNameOnlyVersion = 0x0100;

inline constexpr size_t kBankMagicOffset = 0;
inline constexpr size_t kBankTextSize = 32;
inline constexpr size_t kBankKindOffset = 32;
inline constexpr size_t kBankVersionOffset = 64;
inline constexpr size_t kBankDescriptionSize = 64;
inline constexpr const char* kBankMagic = "SORVELLO";
inline constexpr const char* kBankMagicMixedCase = "Sorvello";
inline constexpr const char* kBankKind = "Bank";

// Field offsets of one header layout.
struct BankHeaderLayout {
  size_t program_count, keymap_count, sample_header_count, stored_sample_count;
  size_t program_offset, keymap_offset, sample_header_offset, stored_sample_offset;
  size_t item_bytes, sample_bytes, description;
  size_t sample_record_count, sample_record_offset;
  size_t alias_count, alias_offset;  // 0: the layout has no alias section
};

inline constexpr BankHeaderLayout kCurrentLayout{68, 70,  72,  74,  80,  84,  88, 92,
                                                 96, 100, 104, 168, 170, 174, 176};
inline constexpr BankHeaderLayout kOldLayout{66, 68, 70, 72,  74,  78, 82, 86,
                                             90, 94, 98, 162, 164, 0,  0};

struct BankFileHeader {
  std::string magic;
  uint16_t version = kBankFormatVersion;
  uint16_t program_count = 0, keymap_count = 0, sample_header_count = 0;
  uint16_t stored_sample_count = 0;
  uint32_t program_offset = 0, keymap_offset = 0, sample_header_offset = 0;
  uint32_t stored_sample_offset = 0, item_bytes = 0, sample_bytes = 0;
  std::string description;
  uint16_t sample_record_count = 0;
  uint32_t sample_record_offset = 0;
  uint16_t alias_count = 0;
  uint32_t alias_offset = 0;

  // The version word of a block of at least 66 bytes decides the layout.
  static bool IsCurrentLayout(uint16_t version) { return version > kLastOldHeaderVersion; }

  // Writes the current 264-byte layout: magic "SORVELLO", kind "Bank", reserved zero,
  // the description cut to 64 bytes.
  void EncodeTo(std::array<uint8_t, kBankHeaderSize>& out) const {
    out.fill(0);
    PutText(out.data() + kBankMagicOffset, kBankTextSize, kBankMagic);
    PutText(out.data() + kBankKindOffset, kBankTextSize, kBankKind);
    EncodeFixed16(out.data() + kBankVersionOffset, version);
    const BankHeaderLayout& l = kCurrentLayout;
    uint8_t* p = out.data();
    EncodeFixed16(p + l.program_count, program_count);
    EncodeFixed16(p + l.keymap_count, keymap_count);
    EncodeFixed16(p + l.sample_header_count, sample_header_count);
    EncodeFixed16(p + l.stored_sample_count, stored_sample_count);
    EncodeFixed32(p + l.program_offset, program_offset);
    EncodeFixed32(p + l.keymap_offset, keymap_offset);
    EncodeFixed32(p + l.sample_header_offset, sample_header_offset);
    EncodeFixed32(p + l.stored_sample_offset, stored_sample_offset);
    EncodeFixed32(p + l.item_bytes, item_bytes);
    EncodeFixed32(p + l.sample_bytes, sample_bytes);
    PutText(p + l.description, kBankDescriptionSize, description);
    EncodeFixed16(p + l.sample_record_count, sample_record_count);
    EncodeFixed32(p + l.sample_record_offset, sample_record_offset);
    EncodeFixed16(p + l.alias_count, alias_count);
    EncodeFixed32(p + l.alias_offset, alias_offset);
  }

  // Reads the layout that the version word selects; false when the block is shorter
  // than that layout. The old layout gives alias count and offset 0.
  bool DecodeFrom(const uint8_t* p, size_t size) {
    uint16_t v = 0;
    if (!ReadU16(p, size, kBankVersionOffset, &v)) return false;
    const bool current = IsCurrentLayout(v);
    if (size < (current ? kBankHeaderSize : kOldBankHeaderSize)) return false;
    const BankHeaderLayout& l = current ? kCurrentLayout : kOldLayout;
    magic = GetText(p + kBankMagicOffset, kBankTextSize);
    version = v;
    program_count = DecodeFixed16(p + l.program_count);
    keymap_count = DecodeFixed16(p + l.keymap_count);
    sample_header_count = DecodeFixed16(p + l.sample_header_count);
    stored_sample_count = DecodeFixed16(p + l.stored_sample_count);
    program_offset = DecodeFixed32(p + l.program_offset);
    keymap_offset = DecodeFixed32(p + l.keymap_offset);
    sample_header_offset = DecodeFixed32(p + l.sample_header_offset);
    stored_sample_offset = DecodeFixed32(p + l.stored_sample_offset);
    item_bytes = DecodeFixed32(p + l.item_bytes);
    sample_bytes = DecodeFixed32(p + l.sample_bytes);
    description = GetText(p + l.description, kBankDescriptionSize);
    sample_record_count = DecodeFixed16(p + l.sample_record_count);
    sample_record_offset = DecodeFixed32(p + l.sample_record_offset);
    alias_count = l.alias_count != 0 ? DecodeFixed16(p + l.alias_count) : 0;
    alias_offset = l.alias_offset != 0 ? DecodeFixed32(p + l.alias_offset) : 0;
    return true;
  }

  // The magic as the reader accepts it: exactly "SORVELLO" or "Sorvello".
  bool HasBankMagic() const { return magic == kBankMagic || magic == kBankMagicMixedCase; }

  // A field of fixed width: the text up to its first NUL, at most `width` bytes.
  static std::string GetText(const uint8_t* p, size_t width) {
    size_t n = 0;
    while (n < width && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
  }
  // The text's first `width` bytes, zero-padded.
  static void PutText(uint8_t* p, size_t width, std::string_view text) {
    for (size_t i = 0; i < width; ++i) p[i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
  }
};

}  // namespace sorcom
