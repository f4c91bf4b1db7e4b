// The emulated synth's sample-download stream: the 12-byte header without F7, raw bytes
// of any value over any number of transmissions, the closing F7, and sample memory.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "emulator/emulator_frames.h"
#include "emulator/seven_bit.h"
#include "emulator/synth.h"

namespace sorcom_emu {
namespace {

using Bytes = std::vector<uint8_t>;
using frames::DownloadHeader;

// Sample bytes that contain every byte value, F0 and F7 among them.
Bytes SampleBytes(size_t n) {
  Bytes b(n);
  for (size_t k = 0; k < n; ++k) b[k] = static_cast<uint8_t>(k * 7 + 0xF0);
  return b;
}

Bytes Trailer() {
  Bytes t(16, 0);
  t.push_back(0xF7);
  return t;
}

class EmuSynthDownloadTest : public testing::Test {
 protected:
  void Send(const Bytes& b) { ASSERT_TRUE(synth_.ReceiveLong(Port::kMain, b.data(), b.size())); }

  void Download(uint16_t number, const Bytes& data) {
    Send(DownloadHeader(number, static_cast<uint32_t>(data.size() + 16)));
    Send(data);
    Send(Trailer());
  }

  Synth synth_;
};

TEST_F(EmuSynthDownloadTest, HeaderIsTwelveBytesAsPackedByHand) {
  // Sample header 330 (0x014A), 1016 announced bytes (0x3F8): packed by hand.
  const Bytes header = {0xF0, 0x07, 0x21, 0x01, 0x05, 0x25, 0x00, 0x3F, 0x00, 0x18, 0x00, 0x00};
  ASSERT_EQ(DownloadHeader(330, 1016), header);
  Send(header);
  const Bytes data = SampleBytes(1000);
  Send(data);
  Send(Trailer());
  EXPECT_EQ(synth_.SampleData(330), data);
}

TEST_F(EmuSynthDownloadTest, RawBytesWithF0AndF7ArriveOverManyTransmissions) {
  const Bytes data = SampleBytes(10000);
  Bytes wire = DownloadHeader(400, static_cast<uint32_t>(data.size() + 16));
  wire.insert(wire.end(), data.begin(), data.end());
  const Bytes trailer = Trailer();
  wire.insert(wire.end(), trailer.begin(), trailer.end());

  // Cut everywhere: inside the header, inside the data and inside the trailer.
  const size_t cuts[] = {0,          3, 9, 12, 13, 500, 4096, 4097, 9000, 10020, wire.size() - 1,
                         wire.size()};
  for (size_t k = 0; k + 1 < std::size(cuts); ++k) {
    Send(Bytes(wire.begin() + cuts[k], wire.begin() + cuts[k + 1]));
    if (k + 2 < std::size(cuts)) {
      EXPECT_FALSE(synth_.SampleData(400).has_value()) << k;
    }
    // A channel message in the middle of the stream is its own message.
    synth_.ReceiveShort(Port::kMain, 0x00005DB0);
  }
  EXPECT_EQ(synth_.SampleData(400), data);
  EXPECT_EQ(synth_.free_sample_memory(), 8388608u - 10000u);

  size_t sysex = 0;
  for (const LoggedMessage& m : synth_.Log()) {
    if (m.is_short) continue;
    ++sysex;
    EXPECT_EQ(m.bytes, wire);
    EXPECT_FALSE(m.discarded);
  }
  EXPECT_EQ(sysex, 1u);
}

TEST_F(EmuSynthDownloadTest, AStreamWithoutF7AfterItsLengthIsDiscarded) {
  const Bytes data = SampleBytes(64);
  Send(DownloadHeader(340, 80));
  Send(data);
  Bytes ending(16, 0);
  ending.push_back(0x00);  // one byte too many instead of F7
  Send(ending);
  // What follows is read afresh.
  Send({0xF0, 0x07, 0x21, 0x01, 0x0D, 0xF7});
  EXPECT_FALSE(synth_.SampleData(340).has_value());
  EXPECT_EQ(synth_.free_sample_memory(), 8388608u);
  const std::vector<LoggedMessage> log = synth_.Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_TRUE(log[0].discarded);
  EXPECT_EQ(log[0].bytes.size(), 12u + 80u);
  EXPECT_FALSE(log[1].discarded);
  // The overrun, then the stray byte read afresh.
  EXPECT_EQ(synth_.ViolationCount(), 2u);
  synth_.ClearViolations();
}

TEST_F(EmuSynthDownloadTest, AMessageRightAfterTheAnnouncedBytesDiscardsTheStream) {
  Send(DownloadHeader(341, 20));
  Send(Bytes(20, 0x11));
  Send({0xF0, 0x07, 0x21, 0x01, 0x06, 0x25, 0x00, 0x22, 0x00, 0x00, 0xF7});
  EXPECT_FALSE(synth_.SampleData(341).has_value());
  EXPECT_EQ(synth_.AliasTarget(330), 16);  // the put alias after it was still obeyed
  EXPECT_EQ(synth_.ViolationCount(), 1u);
  synth_.ClearViolations();
}

TEST_F(EmuSynthDownloadTest, SampleMemoryAccounting) {
  synth_.set_memory_sizes(262144, 3000);
  Download(330, SampleBytes(1000));
  Download(331, SampleBytes(1500));
  EXPECT_EQ(synth_.free_sample_memory(), 500u);
  Download(332, SampleBytes(600));  // does not fit: not kept
  EXPECT_FALSE(synth_.SampleData(332).has_value());
  EXPECT_EQ(synth_.free_sample_memory(), 500u);
  Download(330, SampleBytes(1400));  // replaces: the old 1000 bytes come back
  EXPECT_EQ(synth_.SampleData(330)->size(), 1400u);
  EXPECT_EQ(synth_.free_sample_memory(), 100u);

  Send({0xF0, 0x07, 0x21, 0x01, 0x07, 0x25, 0x40, 0x20, 0xF7});  // delete sample 331 (0x14B)
  EXPECT_FALSE(synth_.SampleData(331).has_value());
  EXPECT_EQ(synth_.free_sample_memory(), 1600u);

  Send({0xF0, 0x07, 0x21, 0x01, 0x0D, 0xF7});
  EXPECT_FALSE(synth_.SampleData(330).has_value());
  EXPECT_EQ(synth_.free_sample_memory(), 3000u);
}

TEST_F(EmuSynthDownloadTest, AnnouncementsMustCoverTheTrailerOfZeros) {
  // Announced length, the raw bytes sent, whether the sample is kept (with the bytes
  // before the trailer) or the stream is a violation.
  const struct {
    const char* what;
    uint32_t announced;
    Bytes raw;
    bool kept;
  } cases[] = {
      {"trailer only", 16, Bytes(16, 0), true},
      {"one byte", 17,
       [] {
         Bytes b(17, 0);
         b[0] = 0xF7;
         return b;
       }(),
       true},
      {"shorter than the trailer", 5, Bytes(5, 0), false},
      {"nothing announced", 0, {}, false},
      {"trailer not zero", 20, Bytes(20, 0x01), false},
  };
  uint16_t number = 350;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Send(DownloadHeader(number, c.announced));
    Send(c.raw);
    Send({0xF7});
    const auto data = synth_.SampleData(number);
    EXPECT_EQ(data.has_value(), c.kept);
    if (data) {
      EXPECT_EQ(*data, Bytes(c.raw.begin(), c.raw.end() - 16));
    }
    EXPECT_EQ(synth_.ViolationCount(), c.kept ? 0u : 1u);
    synth_.ClearViolations();
    ++number;
  }
}

}  // namespace
}  // namespace sorcom_emu
