// See protocol_check.h.
#include "emulator/protocol_check.h"

#include <algorithm>
#include <cstdio>

#include "emulator/le_bytes.h"
#include "emulator/seven_bit.h"

namespace sorcom_emu {

namespace {

constexpr uint8_t kFrameStart[] = {0xF0, 0x07, 0x21, 0x01};
constexpr size_t kCommandOffset = 4;
constexpr size_t kDataOffset = 5;
constexpr size_t kItemHeader = 22;
constexpr size_t kNumberEnd = 4;  // a selector's fields end after the item number

enum : uint8_t { kKeymap = 1, kSampleHeader = 2, kProgram = 3, kAlias = 5 };

// One accepted pair of kind and size. A kind may appear with several sizes, and a selector must
// match both values of the same entry.
struct SelectorRule {
  uint8_t kind;
  size_t size;
};

// Sizes of item selectors by command and kind.
constexpr SelectorRule kQuerySelectors[] = {
    {kKeymap, 22}, {kSampleHeader, 22}, {kProgram, 22}, {kAlias, 22},
    {kKeymap, 24}, {kKeymap, 28},       {kProgram, 28}, {kSampleHeader, 46},
};
constexpr SelectorRule kGetSelectors[] = {{kKeymap, 532}, {kSampleHeader, 46}, {kProgram, 28}};
constexpr SelectorRule kDeleteSelectors[] = {
    {kKeymap, 22}, {kSampleHeader, 22}, {kProgram, 22}, {kAlias, 22}};

// The values are passed as unsigned, so formats may use only conversions such as %u and %02X. Text
// beyond 159 characters is cut.
std::string Text(const char* format, unsigned a, unsigned b = 0, unsigned c = 0) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

template <size_t N>
std::optional<std::string> CheckSelector(const char* name, const SelectorRule (&rules)[N],
                                         const std::vector<uint8_t>& selector) {
  const uint8_t kind = selector.empty() ? 0 : selector[0];
  const bool allowed = std::any_of(std::begin(rules), std::end(rules), [&](const SelectorRule& r) {
    return r.kind == kind && r.size == selector.size();
  });
  if (!allowed) {
    return std::string(name) + Text(": a selector of %u bytes for kind %u",
                                    static_cast<unsigned>(selector.size()), kind);
  }
  if (selector[1] != 0) return std::string(name) + Text(": reserved byte 1 is %u", selector[1]);
  for (size_t k = kNumberEnd; k < selector.size(); ++k) {
    if (selector[k] != 0) {
      return std::string(name) +
             Text(": padding byte %u of the selector is %u", static_cast<unsigned>(k), selector[k]);
    }
  }
  return std::nullopt;
}

std::optional<std::string> CheckSize(const char* name, const std::vector<uint8_t>& payload,
                                     size_t size) {
  if (payload.size() == size) return std::nullopt;
  return std::string(name) + Text(": %u bytes of data where %u belong",
                                  static_cast<unsigned>(payload.size()),
                                  static_cast<unsigned>(size));
}

std::optional<std::string> CheckPut(const std::vector<uint8_t>& record) {
  if (record.size() < kItemHeader) {
    return Text("put item: a record of %u bytes, shorter than an item header",
                static_cast<unsigned>(record.size()));
  }
  if (record[0] != kKeymap && record[0] != kSampleHeader && record[0] != kProgram) {
    return Text("put item: a record of kind %u", record[0]);
  }
  const uint16_t data_length = GetU16(record, 4).value_or(0);
  if (data_length + kItemHeader != record.size()) {
    return Text("put item: data length %u + 22 disagrees with the %u bytes carried", data_length,
                static_cast<unsigned>(record.size()));
  }
  return std::nullopt;
}

}  // namespace

// Unpacks the bytes and packs the result again; input that Pack7 would not itself produce comes
// back different. Comparing the sizes first keeps std::equal from reading beyond the packed bytes.
bool IsExactPacking(const uint8_t* packed, size_t size) {
  const std::vector<uint8_t> data = Unpack7(packed, size);
  const std::vector<uint8_t> again = Pack7(data);
  return again.size() == size && std::equal(again.begin(), again.end(), packed);
}

// With a limit of 2, the bytes F0 07 21 become "F0 07 ...".
std::string HexPrefix(const std::vector<uint8_t>& bytes, size_t limit) {
  std::string out;
  for (size_t k = 0; k < bytes.size() && k < limit; ++k) {
    char b[4];
    std::snprintf(b, sizeof b, "%02X", bytes[k]);
    if (!out.empty()) out += ' ';
    out += b;
  }
  if (bytes.size() > limit) out += " ...";
  return out;
}

std::optional<std::string> CheckRequest(const std::vector<uint8_t>& frame) {
  if (frame.size() < kDataOffset + 1 ||
      !std::equal(std::begin(kFrameStart), std::end(kFrameStart), frame.begin())) {
    return "SysEx not addressed to this synth: " + HexPrefix(frame);
  }
  const uint8_t command = frame[kCommandOffset];
  const uint8_t* packed = frame.data() + kDataOffset;
  const size_t packed_size = frame.size() - kDataOffset - 1;
  if (!IsExactPacking(packed, packed_size)) {
    return Text("command %u: %u packed bytes are not the packing of a record", command,
                static_cast<unsigned>(packed_size));
  }
  const std::vector<uint8_t> payload = Unpack7(packed, packed_size);
  switch (command) {
    case 1:
      return CheckSelector("query item", kQuerySelectors, payload);
    case 2:
      return CheckSelector("get item", kGetSelectors, payload);
    case 3:
      return CheckPut(payload);
    case 4:
      return CheckSelector("delete item", kDeleteSelectors, payload);
    case 6:
      return CheckSize("put alias", payload, 4);
    case 7:
      return CheckSize("delete sample", payload, 2);
    case 10:
      return CheckSize("report version", payload, 0);
    case 11:
      return CheckSize("report configuration", payload, 0);
    case 12:
      return CheckSize("report free memory", payload, 0);
    case 13:
      return CheckSize("clear memory", payload, 0);
    default:
      return Text("unknown command %u", command);
  }
}

std::optional<std::string> CheckShortMessage(const std::vector<uint8_t>& bytes) {
  if (bytes.empty() || bytes[0] < 0x80) {
    return "a short message without a status byte: " + HexPrefix(bytes);
  }
  if (bytes[0] == 0xF0 || bytes[0] == 0xF7) {
    return "a SysEx byte sent as a short message: " + HexPrefix(bytes);
  }
  for (size_t k = 1; k < bytes.size(); ++k) {
    if (bytes[k] >= 0x80) {
      return Text("channel message %02X: data byte %u is %02X", bytes[0], static_cast<unsigned>(k),
                  bytes[k]);
    }
  }
  return std::nullopt;
}

}  // namespace sorcom_emu
