// The product name of a MIDI capability record: the NUL-terminated text of the name
// field, cut at the field's end and at the end of the record.
#include "platform/midi.h"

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

}  // namespace sorcom
