// Decoding a sample-header record.
#include "sample_header_view.h"

#include <cmath>

#include "command.h"

namespace sorcom_tool {

// Turns a sample-header record into JSON fields and, when the rate is known, works the root key
// back from the stored pitch. A record under 36 bytes gives an empty object, and one under 38
// gives everything but the pitch and root key.
Json DecodeSampleHeader(const Bytes& r, uint32_t rate) {
  Json doc = Json::object();
  const auto has = [&r](size_t offset, size_t width) { return offset + width <= r.size(); };
  if (!has(36, 0)) return doc;
  const bool sixteen = r[35] == 6;
  const uint32_t bytes_per_frame = sixteen ? 2 : 1;
  const uint32_t end = Le32(r.data() + 26);
  const uint32_t loop = Le32(r.data() + 30);
  doc["format"] = sixteen ? "16-bit" : "8-bit";
  doc["end_byte"] = end;
  doc["loop_start_byte"] = loop;
  doc["loop_start_frame"] = loop / bytes_per_frame;
  doc["loop_end_frame"] = end / bytes_per_frame;
  doc["looped"] = loop < end;
  doc["amplitude_adjust"] = r[34];
  if (!has(36, 2)) return doc;
  const auto pitch = static_cast<int8_t>(r[37]);
  doc["pitch"] = pitch;
  if (rate > 0) {
    // The pitch is floor(key - 64 + 12 log2(96000 / rate) + 3): the key is the least one
    // that gives it.
    const double shift = 12.0 * std::log2(96000.0 / rate) + 3.0 - 64.0;
    // At a rate of 48000 shift is -49, so a pitch of 11 gives key 60. The 1e-9 keeps a rounding
    // error from lifting an exact result to the next key.
    const int key = static_cast<int>(std::ceil(pitch - shift - 1e-9));
    if (key >= 0 && key <= 127) doc["root_key"] = key;
  }
  return doc;
}

}  // namespace sorcom_tool
