// The emulator's own 7-bit codec against known vectors, and its inverse.
#include "emulator/seven_bit.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorcom_emu {
namespace {

using Bytes = std::vector<uint8_t>;

struct PackCase {
  Bytes plain;
  Bytes packed;
};

class EmuSevenBitVectorTest : public testing::TestWithParam<PackCase> {};

TEST_P(EmuSevenBitVectorTest, PacksAndUnpacksKnownVector) {
  const PackCase& c = GetParam();
  EXPECT_EQ(Pack7(c.plain), c.packed);
  EXPECT_EQ(Unpack7(c.packed.data(), c.packed.size()), c.plain);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, EmuSevenBitVectorTest,
    testing::Values(PackCase{{}, {}}, PackCase{{0xFF}, {0x7F, 0x40}},
                    PackCase{{0x12, 0x34}, {0x09, 0x0D, 0x00}},
                    PackCase{{1, 2, 3, 4, 5, 6, 7},
                             {0x00, 0x40, 0x40, 0x30, 0x20, 0x14, 0x0C, 0x07}},
                    PackCase{Bytes(7, 0x80), {0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}},
                    // A full group followed by a partial one.
                    PackCase{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                             {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x40}}));

TEST(EmuSevenBitTest, SizesFollowTheGroupRule) {
  const struct {
    size_t plain;
    size_t packed;
  } cases[] = {{0, 0},   {1, 2},   {6, 7},   {7, 8},   {8, 10},
               {22, 26}, {28, 32}, {46, 53}, {78, 90}, {532, 608}};
  for (const auto& c : cases) {
    EXPECT_EQ(PackedSize(c.plain), c.packed) << c.plain;
    EXPECT_EQ(UnpackedSize(c.packed), c.plain) << c.packed;
    EXPECT_EQ(Pack7(Bytes(c.plain, 0xA5)).size(), c.packed) << c.plain;
  }
}

TEST(EmuSevenBitTest, RoundTripsEveryLengthAndKeepsBytesBelow0x80) {
  for (size_t n = 0; n <= 40; ++n) {
    Bytes plain(n);
    for (size_t k = 0; k < n; ++k) plain[k] = static_cast<uint8_t>(k * 37 + n * 11 + 0x80);
    const Bytes packed = Pack7(plain);
    for (uint8_t b : packed) ASSERT_LT(b, 0x80) << "length " << n;
    EXPECT_EQ(Unpack7(packed.data(), packed.size()), plain) << "length " << n;
  }
}

TEST(EmuSevenBitTest, UnpackStopsAtTheOutputLengthAndAtTheInput) {
  const Bytes plain = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90};
  const Bytes packed = Pack7(plain);
  EXPECT_EQ(Unpack7(packed.data(), packed.size(), 4), Bytes(plain.begin(), plain.begin() + 4));
  // Asked for more than the packed bytes carry: only what they carry comes out.
  EXPECT_EQ(Unpack7(packed.data(), packed.size(), 100), plain);
  // A cut packed stream gives the bytes that are wholly inside it.
  EXPECT_EQ(Unpack7(packed.data(), 5, 100), Bytes(plain.begin(), plain.begin() + 4));
}

}  // namespace
}  // namespace sorcom_emu
