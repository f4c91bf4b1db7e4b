// 7-bit packing: known vectors, lengths, and round trips through both directions.
#include "synth/pack7.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorcom {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Packed(const Bytes& in) {
  Bytes out(in.size() + in.size() / 7 + 8, 0xEE);  // room, and a marker past the end
  const uint16_t n = Pack7(in.data(), out.data(), static_cast<uint16_t>(in.size()));
  EXPECT_EQ(out[n], 0xEE) << "written past the count it returned";
  out.resize(n);
  return out;
}

TEST(Pack7, KnownVectors) {
  struct Case {
    Bytes in;
    Bytes out;
  } cases[] = {
      {{0xFF}, {0x7F, 0x40}},
      {{0x12, 0x34}, {0x09, 0x0D, 0x00}},
      {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07},
       {0x00, 0x40, 0x40, 0x30, 0x20, 0x14, 0x0C, 0x07}},
      {Bytes(7, 0x80), {0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}},
      {Bytes(8, 0xFF), {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x40}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Packed(c.in), c.out);
    Bytes back(c.in.size(), 0);
    Unpack7(c.out.data(), back.data(), static_cast<uint16_t>(c.out.size()),
            static_cast<uint16_t>(back.size()));
    EXPECT_EQ(back, c.in);
  }
}

TEST(Pack7, LengthIsNPlusOnePerStartedGroup) {
  struct Case {
    uint16_t n;
    uint16_t packed;
  } cases[] = {{0, 0}, {1, 2}, {6, 7}, {7, 8}, {8, 10}, {22, 26}, {28, 32}, {46, 53}};
  for (const Case& c : cases) {
    Bytes in(c.n, 0xFF);
    const Bytes out = Packed(in);
    EXPECT_EQ(out.size(), c.packed) << c.n;
    for (uint8_t b : out) EXPECT_LT(b, 0x80);
  }
}

TEST(Pack7, RoundTripsEveryLengthAndPattern) {
  for (uint16_t n = 0; n <= 64; ++n) {
    Bytes in(n);
    for (uint16_t k = 0; k < n; ++k) in[k] = static_cast<uint8_t>(k * 151 + n * 37 + 0x5A);
    const Bytes packed = Packed(in);
    Bytes back(n + 1, 0xEE);
    Unpack7(packed.data(), back.data(), static_cast<uint16_t>(packed.size()), n);
    EXPECT_EQ(back[n], 0xEE) << n;
    back.resize(n);
    EXPECT_EQ(back, in) << n;
  }
}

TEST(Unpack7, StopsAtTheOutputLength) {
  const Bytes in = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90};
  const Bytes packed = Packed(in);
  for (uint16_t n : {0, 1, 6, 7, 8}) {
    Bytes out(in.size(), 0xEE);
    Unpack7(packed.data(), out.data(), static_cast<uint16_t>(packed.size()), n);
    for (size_t k = 0; k < out.size(); ++k)
      EXPECT_EQ(out[k], k < n ? in[k] : 0xEE) << n << " " << k;
  }
}

TEST(Unpack7, ReadsNothingBeyondThePackedLength) {
  // A reply cut short: bytes past p are taken as 0 and never read, and output bytes
  // whose packed byte is missing are not written.
  const Bytes in = {0xFF, 0xFF, 0xFF};
  const Bytes packed = Packed(in);  // 4 bytes
  Bytes out(3, 0xEE);
  Unpack7(packed.data(), out.data(), 2, 3);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xFC);  // its two low bits would have come from the third packed byte
  EXPECT_EQ(out[2], 0xEE);
}

}  // namespace
}  // namespace sorcom
