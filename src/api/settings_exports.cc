// The host function that tells why a settings write failed. It reads only what the
// calling thread's own settings writes left (platform/files/profile.h), so it needs no
// library lock.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "api/local_exports.h"
#include "platform/files/profile.h"
#include "sorcom/host.h"

namespace sorcom::local {

size_t SorcomTakeSettingsFailure(char* buffer, size_t capacity) {
  const std::optional<std::string> failure = sorcom::TakeProfileWriteFailure();
  const std::string text = failure.value_or("");
  if (buffer != nullptr && capacity > 0) {
    const size_t n = std::min(text.size(), capacity - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
  }
  return text.size();
}

}  // namespace sorcom::local
