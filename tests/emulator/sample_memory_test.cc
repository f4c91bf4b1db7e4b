// The sample memory: blocks of one region, first fit in whole pages, given back joined
// with their free neighbours and taken again where they were; nothing past the region's
// size; a new size once no block is out.
#include "emulator/sample_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "emulator/sample_bytes.h"

namespace sorcom_emu {
namespace {

constexpr size_t kPage = 4096;

TEST(SampleMemory, BlocksGoBackJoinedAndAreTakenAgainWhereTheyWere) {
  SampleMemory memory;
  memory.set_size(10 * kPage);
  uint8_t* a = memory.Take(1);
  uint8_t* b = memory.Take(2 * kPage);
  uint8_t* c = memory.Take(kPage + 1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(b, a + kPage);      // whole pages
  EXPECT_EQ(c, b + 2 * kPage);  // first fit
  // 5 pages taken, 5 free: 6 do not fit anywhere.
  EXPECT_EQ(memory.Take(6 * kPage), nullptr);
  // A and B joined make three pages in front: a three-page block lands there.
  memory.Give(a, 1);
  memory.Give(b, 2 * kPage);
  EXPECT_EQ(memory.Take(3 * kPage), a);
  // C joined with the free tail makes 7 pages behind the three.
  memory.Give(c, kPage + 1);
  EXPECT_EQ(memory.Take(7 * kPage), a + 3 * kPage);
  EXPECT_EQ(memory.Take(1), nullptr);
}

TEST(SampleMemory, ANewSizeWaitsUntilNoBlockIsOut) {
  SampleMemory memory;
  EXPECT_EQ(memory.Take(1), nullptr);  // no size, no region
  memory.set_size(2 * kPage);
  uint8_t* a = memory.Take(2 * kPage);
  ASSERT_NE(a, nullptr);
  memory.set_size(8 * kPage);
  EXPECT_EQ(memory.Take(kPage), nullptr);  // still the old region, full
  memory.Give(a, 2 * kPage);
  EXPECT_NE(memory.Take(8 * kPage), nullptr);
}

TEST(SampleMemory, SampleBytesLiveInItWhileABlockIsFreeAndElsewhereOtherwise) {
  SampleMemory memory;
  memory.set_size(4 * kPage);
  std::vector<uint8_t> data(3 * kPage);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13 + 1);
  const uint8_t* first = nullptr;
  {
    SampleBytes s = SampleBytes::WithRoom(data.size(), &memory);
    s.Append(data.data(), data.size());
    first = s.data();
    // The rest of the region is one page: a second sample of three goes elsewhere.
    SampleBytes other = SampleBytes::WithRoom(data.size(), &memory);
    other.Append(data.data(), data.size());
    EXPECT_EQ(std::vector<uint8_t>(other.begin(), other.end()), data);
    // Moved, it still gives its block back once.
    SampleBytes moved = std::move(s);
    EXPECT_EQ(moved.data(), first);
    // Grown past its room, its bytes move out of the block and keep their values.
    moved.Append(data.data(), data.size());
    EXPECT_EQ(std::vector<uint8_t>(moved.begin(), moved.begin() + data.size()), data);
    EXPECT_EQ(std::vector<uint8_t>(moved.begin() + data.size(), moved.end()), data);
  }
  // Everything went back: the next sample is written where the first was.
  SampleBytes again = SampleBytes::WithRoom(4 * kPage, &memory);
  EXPECT_EQ(again.data(), first);
}

}  // namespace
}  // namespace sorcom_emu
