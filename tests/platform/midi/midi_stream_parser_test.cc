// The byte-stream parser of real MIDI inputs: a table of streams, each fed whole and cut
// into every pair of reads, must give the same messages.
#include "platform/midi/midi_stream_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorcom {
namespace {

using Bytes = std::vector<uint8_t>;

// What a parser reported, in order: short messages as "S<hex>", SysEx as "X<hex bytes>".
std::vector<std::string> Parse(const std::vector<Bytes>& reads, size_t limit, bool downloads,
                               uint64_t* dropped = nullptr) {
  std::vector<std::string> events;
  MidiStreamParser parser(limit, downloads,
                          {[&](uint32_t m) {
                             char text[16];
                             std::snprintf(text, sizeof(text), "S%06X", m);
                             events.emplace_back(text);
                           },
                           [&](const uint8_t* data, size_t size) {
                             std::string text = "X";
                             for (size_t k = 0; k < size; ++k) {
                               char hex[4];
                               std::snprintf(hex, sizeof(hex), "%02X", data[k]);
                               text += hex;
                             }
                             events.push_back(text);
                           }});
  for (const Bytes& read : reads) parser.Feed(read.data(), read.size());
  if (dropped != nullptr) *dropped = parser.dropped();
  return events;
}

// A download message: header with the announced length, the raw bytes, then F7.
Bytes Download(const Bytes& raw) {
  // {u16 number 7, u32 length} packed 8-to-7, most significant bit first.
  const uint32_t n = static_cast<uint32_t>(raw.size());
  const uint8_t header[6] = {7,
                             0,
                             static_cast<uint8_t>(n),
                             static_cast<uint8_t>(n >> 8),
                             static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 24)};
  Bytes out = {0xF0, 0x07, 0x21, 0x01, 0x05};
  uint64_t bits = 0;
  for (uint8_t b : header) bits = (bits << 8) | b;
  bits <<= 1;  // 48 bits padded to 49
  for (int k = 6; k >= 0; --k) out.push_back(static_cast<uint8_t>((bits >> (7 * k)) & 0x7F));
  out.insert(out.end(), raw.begin(), raw.end());
  out.push_back(0xF7);
  return out;
}

std::string Hex(const Bytes& bytes) {
  std::string text = "X";
  for (uint8_t b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof(hex), "%02X", b);
    text += hex;
  }
  return text;
}

struct StreamCase {
  const char* what;
  Bytes stream;
  std::vector<std::string> expected;
  bool downloads = false;
};

TEST(MidiStreamParser, StreamsGiveTheirMessagesWhereverTheReadsAreCut) {
  const Bytes raw = {0x80, 0xF7, 0xF0, 0xFE, 0x00, 0x90, 0xFF, 0x12};
  const Bytes download = Download(raw);
  const std::vector<StreamCase> cases = {
      {"a note on and off", {0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}, {"S643C90", "S003C80"}},
      {"running status",
       {0x91, 0x3C, 0x64, 0x3E, 0x50, 0x40, 0x00},
       {"S643C91", "S503E91", "S004091"}},
      {"a program change runs on with one data byte", {0xC2, 0x05, 0x06}, {"S0005C2", "S0006C2"}},
      {"real-time inside a channel message", {0xB0, 0x07, 0xF8, 0x64}, {"S0000F8", "S6407B0"}},
      {"real-time inside a SysEx",
       {0xF0, 0x07, 0xF8, 0x21, 0xFE, 0xF7},
       {"S0000F8", "S0000FE", "XF00721F7"}},
      {"a reply",
       {0xF0, 0x07, 0x21, 0x01, 0x41, 0x00, 0x7F, 0xF7},
       {"XF00721014100"
        "7FF7"}},
      {"a SysEx interrupted by a status byte", {0xF0, 0x07, 0x21, 0x90, 0x3C, 0x64}, {"S643C90"}},
      {"a SysEx interrupted by the next SysEx", {0xF0, 0x07, 0x21, 0xF0, 0x01, 0xF7}, {"XF001F7"}},
      {"a system common message ends running status",
       {0x90, 0x3C, 0x64, 0xF3, 0x02, 0x3E, 0x50},
       {"S643C90", "S0002F3"}},
      {"stray data and a stray end are dropped", {0x12, 0x34, 0xF7, 0x90, 0x01, 0x02}, {"S020190"}},
      {"8-bit bytes inside the download stream", download, {Hex(download)}, true},
      {"without download recognition the same bytes interrupt it",
       download,
       {"S0000FE", "S0000FF"},
       false},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Parse({c.stream}, 4096, c.downloads), c.expected);
    for (size_t cut = 1; cut < c.stream.size(); ++cut) {
      const Bytes first(c.stream.begin(), c.stream.begin() + cut);
      const Bytes second(c.stream.begin() + cut, c.stream.end());
      EXPECT_EQ(Parse({first, second}, 4096, c.downloads), c.expected) << "cut at " << cut;
    }
  }
}

TEST(MidiStreamParser, ADownloadThatRunsPastItsLengthIsDropped) {
  Bytes stream = Download({1, 2, 3});
  stream.back() = 0x00;  // no F7 after the announced bytes
  stream.insert(stream.end(), {0x90, 0x3C, 0x64});
  uint64_t dropped = 0;
  EXPECT_EQ(Parse({stream}, 4096, true, &dropped), std::vector<std::string>{"S643C90"});
  EXPECT_EQ(dropped, 1u);
}

TEST(MidiStreamParser, AnEndlessSysexIsBoundedAndTheNextMessageStillArrives) {
  // Far more than the limit without F7, then a complete reply: only the reply comes out,
  // and the parser never keeps more than the limit.
  std::vector<Bytes> reads = {{0xF0}};
  for (int k = 0; k < 200; ++k) reads.push_back(Bytes(1000, 0x55));
  reads.push_back({0xF7, 0xF0, 0x07, 0xF7});
  uint64_t dropped = 0;
  EXPECT_EQ(Parse(reads, 1024, false, &dropped), std::vector<std::string>{"XF007F7"});
  EXPECT_EQ(dropped, 1u);
  // A message of exactly the limit, F0 and F7 included, still fits.
  Bytes exact(1024, 0x11);
  exact.front() = 0xF0;
  exact.back() = 0xF7;
  EXPECT_EQ(Parse({exact}, 1024, false), std::vector<std::string>{Hex(exact)});
}

TEST(MidiStreamParser, ResetForgetsAMessageInProgressAndRunningStatus) {
  std::vector<std::string> events;
  MidiStreamParser parser(
      64, false,
      {[&](uint32_t m) { events.push_back(std::to_string(m)); },
       [&](const uint8_t*, size_t size) { events.push_back("sysex" + std::to_string(size)); }});
  const Bytes before = {0xF0, 0x01, 0x02};
  parser.Feed(before.data(), before.size());
  parser.Reset();
  const Bytes after = {0x03, 0xF7, 0x90, 0x3C, 0x64};
  parser.Feed(after.data(), after.size());
  parser.Reset();
  const Bytes data = {0x3C, 0x64};
  parser.Feed(data.data(), data.size());
  EXPECT_EQ(events, std::vector<std::string>{std::to_string(0x643C90)});
}

}  // namespace
}  // namespace sorcom
