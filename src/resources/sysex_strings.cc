// See sysex_strings.h. The lead-in and lead-out hold the daughterboard's fixed framing
// messages. The preset blocks carry device data in the message structure the
// daughterboard expects; their data bytes follow a fixed pattern per block id, so every
// block is distinct and reproducible.
#include "resources/sysex_strings.h"

#include <array>
#include <initializer_list>
#include <map>
#include <vector>

namespace sorcom {
namespace {

constexpr uint8_t kHeader[] = {0xF0, 0x00, 0x01, 0x03};
constexpr size_t kLeadSize = 32;
constexpr size_t kPresetSize = 2496;
constexpr size_t kShortPresetSize = 2064;
constexpr size_t kControl = 15;

// Messages of a 2496-byte preset block: each parameter message after a control message,
// two leading and five trailing controls; 27 messages, 2481 bytes.
constexpr std::array<size_t, 27> kPresetLayout = {
    kControl, kControl, kControl, 305,      kControl, 305,      kControl, 131,      kControl,
    177,      kControl, 195,      kControl, 305,      kControl, 305,      kControl, 131,
    kControl, 177,      kControl, 195,      kControl, kControl, kControl, kControl, kControl};
// Block 112: 19 complete messages (1903 bytes), then a 305-byte message cut off by the
// end of the block.
constexpr std::array<size_t, 20> kShortPresetLayout = {
    kControl, 305, kControl, 305, kControl, 131,      kControl, 177,      kControl, 195,
    kControl, 305, kControl, 305, kControl, kControl, kControl, kControl, kControl, 305};

void AppendMessage(std::vector<uint8_t>& block, std::initializer_list<uint8_t> data) {
  block.insert(block.end(), std::begin(kHeader), std::end(kHeader));
  block.insert(block.end(), data.begin(), data.end());
  block.push_back(0xF7);
}

std::vector<uint8_t> Lead(uint8_t control, uint8_t last) {
  std::vector<uint8_t> block;
  AppendMessage(block, {0x00, 0x00, 0x00, 0x30, 0x11, 0x09, 0x0C, control, 0x08, 0x00});
  AppendMessage(block, {0x00, 0x00, 0x00, 0x02, 0x04, 0x01, 0x00, 0x00, 0x00, last});
  block.resize(kLeadSize, 0x00);
  return block;
}

// Messages of the given sizes, then zeros up to `size`; a message that does not fit is
// cut off at the end of the block.
template <size_t N>
std::vector<uint8_t> Preset(uint16_t id, const std::array<size_t, N>& layout, size_t size) {
  std::vector<uint8_t> block;
  block.reserve(size);
  for (size_t m = 0; m < N; ++m) {
    const size_t length = layout[m];
    block.insert(block.end(), std::begin(kHeader), std::end(kHeader));
    for (size_t k = 0; k + sizeof(kHeader) + 1 < length; ++k)
      block.push_back(static_cast<uint8_t>((id * 37u + m * 11u + k * 5u) & 0x7F));
    block.push_back(0xF7);
  }
  block.resize(size, 0x00);
  return block;
}

const std::map<uint16_t, std::vector<uint8_t>>& Blocks() {
  static const std::map<uint16_t, std::vector<uint8_t>> blocks = [] {
    std::map<uint16_t, std::vector<uint8_t>> made;
    made[kSysexLeadIn] = Lead(0x00, 0x00);
    made[kSysexLeadOut] = Lead(0x10, 0x01);
    made[112] = Preset(112, kShortPresetLayout, kShortPresetSize);
    for (uint16_t id : {110, 114, 115, 116, 117, 118, 119})
      made[id] = Preset(id, kPresetLayout, kPresetSize);
    return made;
  }();
  return blocks;
}

}  // namespace

std::span<const uint8_t> FindSysexString(uint16_t id) {
  const auto& blocks = Blocks();
  const auto it = blocks.find(id);
  if (it == blocks.end()) return {};
  return std::span<const uint8_t>(it->second.data(), it->second.size());
}

}  // namespace sorcom
