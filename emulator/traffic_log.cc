// The bounded ring of received messages.
#include "emulator/traffic_log.h"

#include <utility>

namespace sorcom_emu {

void TrafficLog::Add(LoggedMessage message) {
  if (message.size == 0) message.size = message.bytes.size();
  if (message.bytes.size() > kMaxEntryBytes) {
    // Its start and its end.
    std::vector<uint8_t>& b = message.bytes;
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(kMaxEntryBytes - kKeptEnd),
            b.end() - static_cast<std::ptrdiff_t>(kKeptEnd));
    b.shrink_to_fit();
  }
  bytes_ += message.bytes.size();
  entries_.push_back(std::move(message));
  while (entries_.size() > kMaxEntries || bytes_ > kMaxBytes) {
    bytes_ -= entries_.front().bytes.size();
    entries_.pop_front();
  }
}

void TrafficLog::Clear() {
  entries_.clear();
  entries_.shrink_to_fit();
  bytes_ = 0;
}

}  // namespace sorcom_emu
