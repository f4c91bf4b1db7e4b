// The product name of a MIDI capability record: the NUL-terminated text of the name
// field, cut at the field's end and at the end of the record.
#include "platform/midi/midi.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/coding.h"

namespace sorcom {

std::string CapsProductName(const uint8_t* record, size_t size) {
  std::string name;
  if (record == nullptr) return name;
  for (size_t k = 0; k < kMidiCapsNameSize; ++k) {
    uint8_t c = 0;
    if (!ReadU8(record, size, kMidiCapsNameOffset + k, &c) || c == 0) break;
    name.push_back(static_cast<char>(c));
  }
  return name;
}

uint16_t FillPortCaps(bool output, const std::string& name, uint16_t version, uint8_t* record,
                      size_t size) {
  if (record == nullptr) return kMmInvalidParam;
  constexpr uint16_t kTechnologyPort = 1;
  constexpr uint16_t kEveryChannel = 0xFFFF;
  std::array<uint8_t, kMidiOutCapsSize> full{};
  EncodeFixed16(full.data() + 4, version);
  std::memcpy(full.data() + kMidiCapsNameOffset, name.data(),
              std::min(name.size(), kMidiCapsNameSize - 1));
  if (output) {
    EncodeFixed16(full.data() + 38, kTechnologyPort);
    EncodeFixed16(full.data() + 44, kEveryChannel);
  }
  const size_t whole = output ? kMidiOutCapsSize : kMidiInCapsSize;
  std::memcpy(record, full.data(), std::min(size, whole));
  return kMmNoError;
}

}  // namespace sorcom
