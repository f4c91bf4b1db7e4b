// The byte ring between the JACK process callback and the threads on the other side.
#include "platform/midi/byte_ring.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace sorcom {
namespace {

TEST(ByteRing, WritesWholeOrNotAtAllAndReadsBackAcrossTheWrap) {
  // All 8 bytes can be used, with no slot held back to tell full from empty: ReadSpace reaches 8
  // below.
  ByteRing ring(8);
  const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(ring.Write(six, 6));
  EXPECT_FALSE(ring.Write(six, 3)) << "only 2 bytes free";
  EXPECT_EQ(ring.WriteSpace(), 2u);
  uint8_t out[8] = {};
  // Takes 1 to 4 and leaves 5 and 6, which makes exactly the 6 bytes of room the next write needs.
  EXPECT_EQ(ring.Read(out, 4), 4u);
  ASSERT_TRUE(ring.Write(six, 6));  // wraps past the end
  EXPECT_EQ(ring.ReadSpace(), 8u);
  uint8_t peeked[2] = {};
  // Peek does not consume, so the Read that follows starts again at 5.
  EXPECT_EQ(ring.Peek(peeked, 2), 2u);
  EXPECT_EQ(peeked[0], 5);
  EXPECT_EQ(ring.Read(out, sizeof out), 8u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{5, 6, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ring.Read(out, 1), 0u);
  ASSERT_TRUE(ring.Write(six, 2));
  ring.Clear();
  EXPECT_EQ(ring.ReadSpace(), 0u);
  EXPECT_EQ(ring.WriteSpace(), 8u);
}

TEST(ByteRing, OneWriterAndOneReaderPassEveryByteInOrder) {
  ByteRing ring(61);  // a size that does not divide the writes, so they wrap anywhere
  constexpr uint32_t kTotal = 200000;
  std::thread writer([&] {
    uint32_t next = 0;
    while (next < kTotal) {
      uint8_t chunk[7];
      const uint32_t n = std::min<uint32_t>(7, kTotal - next);
      // The value follows from the position. As 13 is odd, 256 successive positions give 256
      // different bytes, so a lost or repeated byte breaks the sequence.
      for (uint32_t k = 0; k < n; ++k) chunk[k] = static_cast<uint8_t>((next + k) * 13);
      // A refused write stores nothing, so next stays put and the same chunk is built again on the
      // next pass.
      if (ring.Write(chunk, n)) {
        next += n;
      } else {
        std::this_thread::yield();
      }
    }
  });
  uint32_t seen = 0;
  bool in_order = true;
  while (seen < kTotal) {
    uint8_t buffer[16];
    const size_t got = ring.Read(buffer, sizeof buffer);
    // The reader works out the expected byte from its own count, so the threads share nothing but
    // the ring.
    for (size_t k = 0; k < got; ++k) in_order &= buffer[k] == static_cast<uint8_t>((seen + k) * 13);
    seen += static_cast<uint32_t>(got);
    if (got == 0) std::this_thread::yield();
  }
  writer.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(seen, kTotal);
}

}  // namespace
}  // namespace sorcom
