// The SysEx reassembly of one port: a download stream's sample bytes go to a buffer of
// their own, never into the message, whose record stays bounded however long it runs.
#include "emulator/sysex_stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "emulator/emulator_frames.h"

namespace sorcom_emu {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(SysexStream, ALongDownloadKeepsABoundedRecordAndItsSampleApart) {
  constexpr size_t kKeep = 100;
  // Sample sizes around the point where the record stops holding all of the stream.
  for (const size_t sample_size :
       {size_t{0}, size_t{10}, kKeep - 12 - 17, kKeep - 12 - 16, kKeep, size_t{1} << 20}) {
    SCOPED_TRACE(sample_size);
    Bytes data(sample_size);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 0xF0);
    Bytes raw = data;
    raw.insert(raw.end(), 16, 0);
    Bytes wire = frames::DownloadHeader(400, static_cast<uint32_t>(raw.size()));
    wire.insert(wire.end(), raw.begin(), raw.end());
    wire.push_back(0xF7);

    SysexStream stream(true, kKeep);
    uint32_t admitted = 0;
    stream.set_admit([&](uint16_t number, uint32_t announced) {
      EXPECT_EQ(number, 400);
      admitted = announced;
      return true;
    });
    std::vector<ParsedMessage> out;
    for (size_t at = 0; at < wire.size(); at += 4096) {
      const size_t n = std::min<size_t>(4096, wire.size() - at);
      stream.Feed(wire.data() + at, n, &out);
      if (at + n < wire.size()) {
        EXPECT_LE(stream.pending().size(), kKeep);
        EXPECT_EQ(stream.pending_size(), at + n);
      }
    }
    EXPECT_EQ(admitted, raw.size());
    ASSERT_EQ(out.size(), 1u);
    const ParsedMessage& m = out[0];
    EXPECT_TRUE(m.complete);
    EXPECT_TRUE(m.download);
    EXPECT_EQ(m.size, wire.size());
    ASSERT_TRUE(m.sample.has_value());
    EXPECT_EQ(Bytes(m.sample->begin(), m.sample->end()), data);
    if (wire.size() <= kKeep) {
      EXPECT_EQ(m.bytes, wire);
    } else {
      ASSERT_EQ(m.bytes.size(), kKeep);
      EXPECT_EQ(Bytes(m.bytes.begin(), m.bytes.end() - 17),
                Bytes(wire.begin(), wire.begin() + kKeep - 17));
      EXPECT_EQ(Bytes(m.bytes.end() - 17, m.bytes.end()), Bytes(wire.end() - 17, wire.end()));
    }
  }
}

TEST(SysexStream, ARefusedDownloadKeepsNoSample) {
  SysexStream stream(true, 64);
  stream.set_admit([](uint16_t, uint32_t) { return false; });
  Bytes wire = frames::DownloadHeader(401, 1000 + 16);
  wire.insert(wire.end(), 1000 + 16, 0);
  wire.push_back(0xF7);
  std::vector<ParsedMessage> out;
  stream.Feed(wire.data(), wire.size(), &out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].complete);
  EXPECT_EQ(out[0].size, wire.size());
  EXPECT_FALSE(out[0].sample.has_value());
}

}  // namespace
}  // namespace sorcom_emu
