// Sample memory: filled by appending within its room (growing when it must), copied and
// moved whole; a large sample starts on a 2 MiB boundary, so it can lie in huge pages.
#include "emulator/sample_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace sorcom_emu {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const SampleBytes& s) { return Bytes(s.begin(), s.end()); }

TEST(SampleBytes, HoldsWhatWasAppendedWhateverItsSize) {
  constexpr size_t kHuge = size_t{2} << 20;
  // Room asked for, bytes appended (in pieces of up to 4096): past the room it grows.
  const struct {
    size_t room;
    size_t appended;
  } cases[] = {{0, 0},
               {100, 100},
               {100, 5000},
               {kHuge - 1, kHuge - 1},
               {kHuge, kHuge},
               {5 * kHuge + 3, 5 * kHuge + 3},
               {kHuge, 3 * kHuge + 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.room << " " << c.appended);
    Bytes expected(c.appended);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<uint8_t>(i * 31 + 7);
    SampleBytes s = SampleBytes::WithRoom(c.room);
    EXPECT_EQ(s.size(), 0u);
    for (size_t at = 0; at < expected.size(); at += 4096) {
      s.Append(expected.data() + at, std::min<size_t>(4096, expected.size() - at));
    }
    ASSERT_EQ(Of(s), expected);
    if (s.capacity() >= kHuge) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(s.data()) % kHuge, 0u);
    }
    const SampleBytes copy = s;
    EXPECT_EQ(Of(copy), expected);
    SampleBytes moved = std::move(s);
    EXPECT_EQ(Of(moved), expected);
    EXPECT_EQ(s.size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from one is empty
    moved = copy;
    EXPECT_EQ(Of(moved), expected);
  }
}

}  // namespace
}  // namespace sorcom_emu
