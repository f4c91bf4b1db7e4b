// The descriptions of all forwarded exports (export_codec.h) with their wire numbers and
// lock kinds, made from export_table.inc, over the in-process exports they run
// (api/local_exports.h): the same functions as the C interface, in namespace
// sorcom::local, which the service calls and which the C interface calls directly when
// no service is in use.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "api/local_exports.h"
#include "base/coding.h"
#include "platform/midi/midi.h"
#include "service/export_codec.h"
#include "sorcom/sorcom.h"

namespace sorcom::service {

// Rules of the Cap buffers.
// The message log: the whole entries (port 1 or 2, kind 0 or 1, u32 length, bytes) that
// fit. The lent buffer starts as 0xFF bytes, which no entry begins with.
struct LogEntriesWritten {
  static constexpr uint8_t kFill = 0xFF;
  static size_t Written(size_t needed, const std::vector<uint8_t>& buffer) {
    const size_t limit = std::min(needed, buffer.size());
    size_t pos = 0;
    while (limit - pos >= 6 && (buffer[pos] == 1 || buffer[pos] == 2) && buffer[pos + 1] <= 1) {
      const size_t length = DecodeFixed32(buffer.data() + pos + 2);
      if (limit - pos - 6 < length) break;
      pos += 6 + length;
    }
    return pos;
  }
};
// A NUL-terminated text cut to the capacity.
struct TextWritten {
  static constexpr uint8_t kFill = 0;
  static size_t Written(size_t length, const std::vector<uint8_t>& buffer) {
    if (buffer.empty()) return 0;
    return std::min(length, buffer.size() - 1) + 1;
  }
};
// A count of bytes, -1 for none.
struct CountWritten {
  static constexpr uint8_t kFill = 0;
  static size_t Written(int64_t count, const std::vector<uint8_t>& buffer) {
    return count < 0 ? 0 : std::min(static_cast<size_t>(count), buffer.size());
  }
};

#define SORCOM_EXPORT(NAME, NUMBER, LOCK, FAILURE, ...)                 \
  using NAME##_export = Export<&local::NAME, NUMBER, LockKind::k##LOCK, \
                               static_cast<int64_t>(FAILURE) __VA_OPT__(, ) __VA_ARGS__>;
#include "service/export_table.inc"
#undef SORCOM_EXPORT

template <typename Entry>
inline constexpr uint16_t kExportId = Entry::kNumber;

// The exports run under the shared hold only read a bank: their calls carry no working
// directory (they read no file) and leave nothing for the state keeper (they change
// nothing).
template <typename Entry>
inline constexpr bool kBankQuery = Entry::kLock == LockKind::kShared;

// What the table says of each export, in its order: its name, its number, its lock and
// the codecs of its parameters as written.
struct ExportFacts {
  const char* name;
  uint16_t number;
  LockKind lock;
  const char* parameters;
};
inline constexpr ExportFacts kExportFacts[] = {
#define SORCOM_EXPORT(NAME, NUMBER, LOCK, FAILURE, ...) \
  {#NAME, NUMBER, LockKind::k##LOCK, #__VA_ARGS__},
#include "service/export_table.inc"
#undef SORCOM_EXPORT
};

// The number of forwarded exports.
inline constexpr uint16_t kExportCount = std::size(kExportFacts);

// One past the highest wire number: the size of a table indexed by export number.
inline constexpr uint32_t kExportNumberEnd = [] {
  uint32_t end = 0;
  for (const ExportFacts& e : kExportFacts) end = std::max<uint32_t>(end, e.number + 1u);
  return end;
}();

// Each number belongs to one export (the numbers are the operations of a call frame,
// below the host operations).
static_assert([] {
  std::array<bool, kExportNumberEnd> taken{};
  for (const ExportFacts& e : kExportFacts) {
    if (taken[e.number]) return false;
    taken[e.number] = true;
  }
  return true;
}());
static_assert(kExportNumberEnd <= 0x10000);

// The facts of the export numbered `op`; null when no export has that number.
inline const ExportFacts* ExportNumbered(uint32_t op) {
  static constexpr auto kIndex = [] {
    std::array<int, kExportNumberEnd> index{};
    index.fill(-1);
    for (size_t i = 0; i < std::size(kExportFacts); ++i) {
      index[kExportFacts[i].number] = static_cast<int>(i);
    }
    return index;
  }();
  return op < kIndex.size() && kIndex[op] >= 0 ? &kExportFacts[kIndex[op]] : nullptr;
}

}  // namespace sorcom::service
