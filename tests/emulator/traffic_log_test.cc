// The emulated synth's traffic log: a ring bounded in entries and in bytes, which keeps
// the latest messages, and keeps a long message's start and end.
#include "emulator/traffic_log.h"

#include <gtest/gtest.h>

#include <vector>

#include "emulator/emulator_frames.h"
#include "emulator/synth.h"

namespace sorcom_emu {
namespace {

using Bytes = std::vector<uint8_t>;

LoggedMessage Sysex(size_t size, uint32_t serial) {
  Bytes b(size, 0x11);
  b.front() = 0xF0;
  for (int k = 0; k < 4 && k + 1 < static_cast<int>(size); ++k) {
    b[1 + k] = static_cast<uint8_t>((serial >> (7 * k)) & 0x7F);  // which one it was
  }
  b.back() = 0xF7;
  return LoggedMessage{Port::kMain, false, b, false, {}};
}

uint32_t SerialOf(const LoggedMessage& m) {
  uint32_t serial = 0;
  for (int k = 0; k < 4; ++k) serial |= static_cast<uint32_t>(m.bytes[1 + k]) << (7 * k);
  return serial;
}

TEST(TrafficLog, KeepsTheLatestMessagesWithinItsEntriesAndBytes) {
  // Message size and how many are added: the ring keeps the latest it has room for.
  const struct {
    const char* what;
    size_t size;
    size_t added;
    size_t kept;
  } cases[] = {
      {"under both bounds", 100, 1000, 1000},
      {"more entries than it keeps", 8, TrafficLog::kMaxEntries + 500, TrafficLog::kMaxEntries},
      {"more bytes than it keeps", 64 << 10, 200, TrafficLog::kMaxBytes / (64 << 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TrafficLog log;
    for (size_t i = 0; i < c.added; ++i) log.Add(Sysex(c.size, static_cast<uint32_t>(i)));
    const std::vector<LoggedMessage> kept = log.Copy();
    ASSERT_EQ(kept.size(), c.kept);
    EXPECT_LE(log.bytes(), TrafficLog::kMaxBytes);
    for (size_t i = 0; i < kept.size(); ++i) {
      ASSERT_EQ(SerialOf(kept[i]), c.added - c.kept + i);
      EXPECT_EQ(kept[i].size, c.size);
    }
    log.Clear();
    EXPECT_EQ(log.Copy().size(), 0u);
    EXPECT_EQ(log.bytes(), 0u);
  }
}

TEST(TrafficLog, AMessageLongerThanAnEntryKeepsItsStartAndItsEnd) {
  TrafficLog log;
  Bytes long_message(TrafficLog::kMaxEntryBytes + 1000);
  for (size_t i = 0; i < long_message.size(); ++i) long_message[i] = static_cast<uint8_t>(i % 101);
  log.Add(LoggedMessage{Port::kMain, false, long_message, false, {}});
  const LoggedMessage kept = log.Copy().at(0);
  EXPECT_EQ(kept.size, long_message.size());
  ASSERT_EQ(kept.bytes.size(), TrafficLog::kMaxEntryBytes);
  const size_t start = TrafficLog::kMaxEntryBytes - TrafficLog::kKeptEnd;
  EXPECT_EQ(Bytes(kept.bytes.begin(), kept.bytes.begin() + start),
            Bytes(long_message.begin(), long_message.begin() + start));
  EXPECT_EQ(Bytes(kept.bytes.begin() + start, kept.bytes.end()),
            Bytes(long_message.end() - TrafficLog::kKeptEnd, long_message.end()));
}

// Through the synth: downloads of a megabyte leave their samples in the sample memory and
// a bounded record in the log, whatever their number; the log asked for stays within its
// bounds.
TEST(TrafficLog, ManyLongDownloadsKeepTheSynthsLogBounded) {
  Synth synth;
  synth.set_memory_sizes(262144, 64u << 20);
  Bytes data(1 << 20);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
  Bytes trailer(16, 0);
  trailer.push_back(0xF7);
  for (uint16_t n = 0; n < 40; ++n) {
    const Bytes header =
        frames::DownloadHeader(300 + n % 4, static_cast<uint32_t>(data.size() + 16));
    ASSERT_TRUE(synth.ReceiveLong(Port::kMain, header.data(), header.size()));
    for (size_t at = 0; at < data.size(); at += 4096) {
      ASSERT_TRUE(synth.ReceiveLong(Port::kMain, data.data() + at, 4096));
    }
    ASSERT_TRUE(synth.ReceiveLong(Port::kMain, trailer.data(), trailer.size()));
  }
  EXPECT_EQ(synth.SampleData(301), data);
  const std::vector<LoggedMessage> log = synth.Log();
  ASSERT_FALSE(log.empty());
  size_t bytes = 0;
  for (const LoggedMessage& m : log) {
    bytes += m.bytes.size();
    EXPECT_FALSE(m.discarded);
    EXPECT_EQ(m.size, 12 + data.size() + 17);
    EXPECT_EQ(Bytes(m.bytes.end() - 17, m.bytes.end()), trailer);
  }
  EXPECT_LE(bytes, TrafficLog::kMaxBytes);
  EXPECT_EQ(synth.ViolationCount(), 0u);
}

}  // namespace
}  // namespace sorcom_emu
