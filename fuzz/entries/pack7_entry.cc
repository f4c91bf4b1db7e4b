// The 7-bit packing on arbitrary bytes: the input packs to ceil(8n/7) bytes that are all
// 7-bit and unpacks back to itself, and any bytes unpack to any count without a write
// past the count (the output buffer is exactly that long).
#include <algorithm>
#include <cstring>
#include <memory>

#include "fuzz/entries/fuzz_entries.h"
#include "synth/pack7.h"

namespace sorcom::fuzz {

int FuzzPack7(const uint8_t* data, size_t size) {
  const uint16_t n = static_cast<uint16_t>(std::min<size_t>(size, 0xFFFF * 7 / 8));
  const size_t packed_size = (static_cast<size_t>(n) * 8 + 6) / 7;
  std::unique_ptr<uint8_t[]> packed(new uint8_t[packed_size + 1]);
  std::unique_ptr<uint8_t[]> unpacked(new uint8_t[n + 1]);
  const uint16_t written = Pack7(data, packed.get(), n);
  FuzzCheck(written == packed_size, "n bytes pack to ceil(8n/7)");
  for (size_t i = 0; i < written; ++i) FuzzCheck(packed[i] < 0x80, "packed bytes are 7-bit");
  Unpack7(packed.get(), unpacked.get(), written, n);
  FuzzCheck(n == 0 || std::memcmp(unpacked.get(), data, n) == 0, "unpacking gives the data back");

  // Unpacking as such: the input as packed bytes, into a count taken from its first bytes.
  if (size >= 2) {
    const uint16_t p = static_cast<uint16_t>(std::min<size_t>(size - 2, 0xFFFF));
    const uint16_t count = static_cast<uint16_t>(data[0] | (data[1] << 8));
    std::unique_ptr<uint8_t[]> out(new uint8_t[count == 0 ? 1 : count]);
    Unpack7(data + 2, out.get(), p, count);
  }
  return 0;
}

}  // namespace sorcom::fuzz
