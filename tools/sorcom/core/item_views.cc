// Item record views (see item_views.h).
#include "item_views.h"

#include <cmath>
#include <cstring>

namespace sorcom_tool::core {
namespace {

bool Has(const Bytes& r, size_t offset, size_t width) { return offset + width <= r.size(); }

}  // namespace

std::optional<ItemHeader> ReadItemHeader(const Bytes& r) {
  if (!Has(r, 0, kItemHeaderSize)) return std::nullopt;
  return ItemHeader{r[0], Le16(r.data() + 2), Le16(r.data() + 4), RecordName(r)};
}

const char* KindName(unsigned kind) {
  switch (kind) {
    case 1:
      return "keymap";
    case 2:
      return "sample header";
    case 3:
      return "program";
    default:
      return "unknown";
  }
}

size_t OwnLength(const uint8_t* data, size_t size) {
  if (size < kItemHeaderSize) return size;
  const size_t own = kItemHeaderSize + Le16(data + 4);
  return own < size ? own : size;
}

void CutToOwnLength(Bytes& record) { record.resize(OwnLength(record.data(), record.size())); }

std::string RecordName(const Bytes& record) {
  if (!Has(record, 6, 16)) return "";
  const char* p = reinterpret_cast<const char*>(record.data() + 6);
  return std::string(p, strnlen(p, 16));
}

unsigned EntryNumber(const uint8_t* entry) { return Le16(entry); }

std::string EntryName(const uint8_t* entry) {
  const char* p = reinterpret_cast<const char*>(entry + 2);
  return std::string(p, strnlen(p, 16));
}

std::optional<ProgramLayers> ReadProgramLayers(const Bytes& r) {
  if (!Has(r, kItemHeaderSize, 0) || r[0] != 3 || !Has(r, 24, 1)) return std::nullopt;
  ProgramLayers p;
  p.layers = r[24];
  for (unsigned i = 0; i < p.layers && Has(r, 26 + 2 * i, 2); ++i) {
    const size_t layer = kItemHeaderSize + Le16(r.data() + 26 + 2 * i);
    if (Has(r, layer + 10, 2)) p.keymaps.push_back(Le16(r.data() + layer + 10));
  }
  return p;
}

std::vector<unsigned> KeymapHeaders(const Bytes& r) {
  std::vector<unsigned> headers;
  for (size_t at = 24; Has(r, at, 4); at += 4) headers.push_back(Le16(r.data() + at + 2));
  return headers;
}

KeymapView ReadKeymap(const Bytes& r) {
  KeymapView k;
  if (Has(r, 22, 2)) {
    k.low = r[22] & 0x7F;
    k.high = r[23] & 0x7F;
  }
  int next = k.low;
  for (size_t at = 24; Has(r, at, 4); at += 4) {
    KeymapEntry e;
    e.low = next;
    e.high = std::min<int>(r[at] & 0x7F, k.high);
    e.header = Le16(r.data() + at + 2);
    if (e.high >= next) next = e.high + 1;
    k.entries.push_back(e);
  }
  return k;
}

std::optional<SampleHeaderFields> ReadSampleHeader(const Bytes& r) {
  if (!Has(r, 36, 0)) return std::nullopt;
  SampleHeaderFields f;
  f.sixteen = r[35] == 6;
  f.end_byte = Le32(r.data() + 26);
  f.loop_start_byte = Le32(r.data() + 30);
  f.amplitude_adjust = r[34];
  if (Has(r, 36, 2)) f.pitch = static_cast<int8_t>(r[37]);
  return f;
}

std::optional<int> RootKey(int pitch, uint32_t rate) {
  if (rate == 0) return std::nullopt;
  // The pitch is floor(key - 64 + 12 log2(96000 / rate) + 3): the key is the least one
  // that gives it.
  const double shift = 12.0 * std::log2(96000.0 / rate) + 3.0 - 64.0;
  const int key = static_cast<int>(std::ceil(pitch - shift - 1e-9));
  if (key < 0 || key > 127) return std::nullopt;
  return key;
}

}  // namespace sorcom_tool::core
