// The descriptions of all forwarded exports (export_codec.h) and their numbers, made
// from export_table.inc, and the in-process exports they run: the same functions as the
// C interface, in namespace sorcom::local, which the service calls and which the C
// interface calls directly when no service is in use.
#pragma once

#include <cstdint>
#include <type_traits>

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

#define SORCOM_EXPORT(NAME, FAILURE, ...) \
  using NAME##_export =                   \
      Export<&local::NAME, static_cast<int64_t>(FAILURE) __VA_OPT__(, ) __VA_ARGS__>;
#include "service/export_table.inc"
#undef SORCOM_EXPORT

template <typename... T>
struct ExportList {
  static constexpr size_t kCount = sizeof...(T);
};
#define SORCOM_EXPORT(NAME, ...) NAME##_export,
using AllExports = ExportList<
#include "service/export_table.inc"
    void>;
#undef SORCOM_EXPORT

template <typename Want, typename... T>
constexpr uint16_t IndexIn(ExportList<T...>) {
  uint16_t index = 0;
  bool found = false;
  ((found = found || std::is_same_v<Want, T>, index += found ? 0 : 1), ...);
  return index;
}
template <typename Spec>
inline constexpr uint16_t kExportId = IndexIn<Spec>(AllExports{});

// The number of forwarded exports (the trailing void is not one).
inline constexpr uint16_t kExportCount = static_cast<uint16_t>(AllExports::kCount - 1);

}  // namespace sorcom::service
