// Reply frames and their faulty variants.
#include "emulator/reply.h"

#include "emulator/seven_bit.h"

namespace sorcom_emu {

namespace {
constexpr uint8_t kHeader[] = {0xF0, 0x07, 0x21, 0x01};
constexpr size_t kCommandOffset = 4;

// A data byte turned into a status-range byte that is neither F0 nor F7 (nor any system
// byte), so the garbled reply still reads as one F0 .. F7 message.
uint8_t Garble(uint8_t b, size_t position) {
  const uint8_t mixed = static_cast<uint8_t>((b ^ 0x55 ^ (position * 0x1D)) & 0x7F);
  return static_cast<uint8_t>(0x80 | (mixed % 0x70));
}
}  // namespace

std::vector<uint8_t> ReplyFrame(uint8_t command, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> frame(std::begin(kHeader), std::end(kHeader));
  frame.push_back(command);
  const std::vector<uint8_t> packed = Pack7(payload);
  frame.insert(frame.end(), packed.begin(), packed.end());
  frame.push_back(0xF7);
  return frame;
}

std::optional<std::vector<uint8_t>> ShapeReply(Fault fault, std::vector<uint8_t> frame) {
  switch (fault) {
    case Fault::kSilent:
      return std::nullopt;
    case Fault::kShortReply:
      frame.resize(frame.size() / 2);
      return frame;
    case Fault::kGarbledReply:
      if (frame.size() > kCommandOffset + 1) {
        // Command byte: a different command number, still a data byte.
        frame[kCommandOffset] = static_cast<uint8_t>(frame[kCommandOffset] ^ 0x40);
        for (size_t k = kCommandOffset + 1; k + 1 < frame.size(); ++k) {
          frame[k] = Garble(frame[k], k);
        }
      }
      return frame;
    case Fault::kNone:
    case Fault::kRefusePuts:
      break;
  }
  return frame;
}

}  // namespace sorcom_emu
