// See reply_match.h.
#include "synth/reply_match.h"

#include <algorithm>
#include <optional>

#include "base/coding.h"
#include "synth/commands.h"
#include "synth/pack7.h"

namespace sorcom {
namespace {

constexpr uint8_t kFrameStart[] = {0xF0, 0x07, 0x21, 0x01};
constexpr size_t kCommandOffset = 4;
// Kind, reserved byte and number: the first 4 data bytes, carried by the first 5 packed.
constexpr uint16_t kItemMarkSize = 4;
constexpr uint16_t kItemMarkPacked = static_cast<uint16_t>(PackedSize(kItemMarkSize));

// What a reply is compared with: the request's command and, for the item commands, the
// kind and number it asks for.
struct RequestKey {
  uint8_t command = 0;
  bool names_item = false;
  uint8_t kind = 0;
  uint16_t number = 0;
};

bool IsItemCommand(uint8_t command) {
  return command == kCommandQueryItem || command == kCommandGetItem;
}

// The kind and number at the start of a message's packed data; false when the message
// does not carry them whole (cut short, or a byte with the high bit set among them).
bool ItemMarks(std::span<const uint8_t> message, uint8_t* kind, uint16_t* number) {
  if (message.size() < kFrameHeaderSize + kItemMarkPacked) return false;
  const uint8_t* packed = message.data() + kFrameHeaderSize;
  if (std::any_of(packed, packed + kItemMarkPacked, [](uint8_t b) { return b >= 0x80; })) {
    return false;
  }
  uint8_t marks[kItemMarkSize] = {};
  Unpack7(packed, marks, kItemMarkPacked, kItemMarkSize);
  *kind = marks[0];
  *number = DecodeFixed16(marks + 2);
  return true;
}

std::optional<RequestKey> KeyOf(std::span<const uint8_t> request) {
  if (request.size() <= kCommandOffset ||
      !std::equal(std::begin(kFrameStart), std::end(kFrameStart), request.begin())) {
    return std::nullopt;
  }
  RequestKey key;
  key.command = request[kCommandOffset];
  if (IsItemCommand(key.command)) key.names_item = ItemMarks(request, &key.kind, &key.number);
  return key;
}

bool Answers(const RequestKey& key, std::span<const uint8_t> reply) {
  if (reply.size() <= kCommandOffset || reply[kCommandOffset] != key.command) return false;
  if (!key.names_item) return true;
  uint8_t kind = 0;
  uint16_t number = 0;
  // Too short to name an item: the command finds the reply short and fails it.
  if (!ItemMarks(reply, &kind, &number)) return true;
  if (kind == 0) return true;  // "no item": names none
  return kind == key.kind && number == key.number;
}

}  // namespace

bool AnswersRequest(std::span<const uint8_t> request, std::span<const uint8_t> reply) {
  const std::optional<RequestKey> key = KeyOf(request);
  return !key || Answers(*key, reply);
}

ReplyMatch ReplyMatchFor(std::span<const uint8_t> request) {
  const std::optional<RequestKey> key = KeyOf(request);
  if (!key) return ReplyMatch{};
  ReplyMatch match;
  match.answers = [k = *key](std::span<const uint8_t> reply) { return Answers(k, reply); };
  match.ambiguous = true;
  return match;
}

}  // namespace sorcom
