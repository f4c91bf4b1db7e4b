// See seed_corpus.h.
#include "fuzz/seeds/seed_corpus.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

#include "bank/alias_record.h"
#include "bank/bank.h"
#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "bankfile/bank_file.h"
#include "bankfile/bank_file_header.h"
#include "base/coding.h"
#include "base/library_values.h"
#include "emulator/reply.h"
#include "service/client.h"
#include "service/protocol.h"
#include "service/wire.h"
#include "support/wav_fixtures.h"
#include "synth/commands.h"
#include "synth/pack7.h"

namespace sorcom::fuzz {
namespace {

using Bytes = std::vector<uint8_t>;

// Joins the parts in the order given, with no separators or lengths between them; any framing must
// already be inside the parts.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// Low byte first: 330 (0x014A) becomes 4A 01.
Bytes U16(uint16_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }

// A program with `layers` layers, each naming keymap 130 + i.
Bytes Program(uint16_t number, int layers) {
  // The data is a 4-byte head, one 2-byte offset per layer, then 16 bytes per layer. Two layers
  // take 4 + 4 + 32 = 40 bytes.
  Bytes data(4 + 2 * layers + 16 * layers, 0);
  EncodeFixed16(data.data(), 0);
  data[2] = static_cast<uint8_t>(layers);
  for (int i = 0; i < layers; ++i) {
    // Offsets count from the start of the data, not of the finished record: with two layers they
    // are 8 and 24.
    const uint16_t offset = static_cast<uint16_t>(4 + 2 * layers + 16 * i);
    EncodeFixed16(data.data() + 4 + 2 * i, offset);
    EncodeFixed16(data.data() + offset + kLayerKeymapOffset, static_cast<uint16_t>(130 + i));
  }
  return MakeItemRecord(kItemKindProgram, number, "Grand Piano", data);
}

// A keymap whose entries play sample headers 330 on.
Bytes Keymap(uint16_t number, int entries) {
  Bytes data(2 + 4 * entries, 0);
  for (int k = 0; k < entries; ++k)
    EncodeFixed16(data.data() + 4 + 4 * k, static_cast<uint16_t>(330 + k));
  return MakeItemRecord(kItemKindKeymap, number, "Piano Map", data);
}

// The 24 data bytes are plain filler; only the kind, number and name vary or carry meaning here.
Bytes SampleHeader(uint16_t number) {
  return MakeItemRecord(kItemKindSampleHeader, number, "Piano C4", Bytes(24, 0x11));
}

// One command of the bank target: operation, slot, length, record.
Bytes BankCommand(uint8_t op, uint16_t slot, const Bytes& record) {
  // The length field has 16 bits, so a record must stay below 65,536 bytes. An empty record still
  // gets its zero length: operation 4 on slot 400 is 04 90 01 00 00.
  return Cat({{op}, U16(slot), U16(static_cast<uint16_t>(record.size())), record});
}

// Packs the payload to 7-bit bytes, because a byte of 0x80 or more inside a SysEx frame would read
// as a MIDI status byte. The command byte is sent unpacked, so it must itself be below 0x80.
Bytes RequestFrame(uint8_t command, const Bytes& record) {
  Bytes packed(PackedSize(static_cast<uint32_t>(record.size())));
  Pack7(record.data(), packed.data(), static_cast<uint16_t>(record.size()));
  return Cat({{0xF0, 0x07, 0x21, 0x01, command}, packed, {0xF7}});
}

// Only the kind (byte 0) and the number (from byte 2) are set; the emulator counts nonzero
// reserved bytes as a violation. `size` must be at least 4 and must suit the command and kind, as
// the emulator also refuses selectors of the wrong size.
Bytes Selector(uint8_t kind, uint16_t number, size_t size) {
  Bytes s(size, 0);
  s[0] = kind;
  EncodeFixed16(s.data() + 2, number);
  return s;
}

// Both report kinds that use this carry two 32-bit values, so the reply payload is 8 bytes.
Bytes Report(uint32_t first, uint32_t second) {
  Bytes out(8);
  EncodeFixed32(out.data(), first);
  EncodeFixed32(out.data() + 4, second);
  return out;
}

std::vector<Seed> WaveSeeds(const std::string& dir) {
  using namespace sorcom::wavtest;
  std::vector<Seed> seeds;
  seeds.push_back({"mono8", PcmWavBytes(WaveFormat(1, 1, 22050, 8), PatternBytes(24, 1))});
  seeds.push_back({"stereo16", PcmWavBytes(WaveFormat(1, 2, 44100, 16), PatternBytes(40, 2))});
  seeds.push_back(
      {"three24-fact",
       RiffBuilder()
           .Chunk("fmt ", FmtBytes(WaveFormat(1, 3, 48000, 24, std::nullopt, std::nullopt, 18)))
           .Chunk("fact", FactBytes(4))
           .Chunk("data", PatternBytes(36, 3))
           .Build()});
  seeds.push_back({"loop-smpl", RiffBuilder()
                                    .Chunk("fmt ", FmtBytes(WaveFormat(1, 1, 22050, 16)))
                                    .Chunk("data", PatternBytes(32, 4))
                                    .Chunk("smpl", SmplBytes(1, 2, 12))
                                    .Build()});
  seeds.push_back({"odd-chunk", RiffBuilder()
                                    .Chunk("LIST", Text("INFOabc"))
                                    .Chunk("fmt ", FmtBytes(WaveFormat(1, 2, 8000, 8)))
                                    .Chunk("data", PatternBytes(15, 5))
                                    .Build()});
  seeds.push_back(
      {"adpcm-fact", RiffBuilder()
                         .Chunk("fmt ", FmtBytes(WaveFormat(2, 1, 22050, 4, 11100, 256, 20)))
                         .Chunk("fact", FactBytes(100))
                         .Chunk("data", PatternBytes(20, 6))
                         .Build()});
  seeds.push_back({"sox-mono8", ReadBytes(MakeSoxWav(dir, "sox-mono8.wav", 8, 1, 11025, 16))});
  seeds.push_back(
      {"sox-stereo16", ReadBytes(MakeSoxWav(dir, "sox-stereo16.wav", 16, 2, 22050, 12))});
  return seeds;
}

// The first byte equals the number of bytes before the profile text: 0 for none, 6 for the six in
// "edits". "new-file" has no text at all, and "lf-lines" uses bare line feeds, spaces around one
// equals sign and a last line without an end.
std::vector<Seed> ProfileSeeds() {
  // Mixes a quoted value, a comment, a blank line and section and key names with spaces, all with
  // CRLF line ends.
  const std::string ini =
      "[Sorcom]\r\nPatch Delay=5\r\nReverb Preset=\"5\"\r\n; a comment\r\n\r\n"
      "[Timeouts]\r\nDMQ Pro Main Synth Out 1=2000\r\n[Synths Found]\r\nSorvello 1=1\r\n";
  return {
      {"read-only", Cat({{0}, Text(ini)})},
      {"edits", Cat({{6, 0x02, 0x0A, 0x13, 0x21, 0x04, 0x2D}, Text(ini)})},
      {"new-file", Cat({{4, 0x82, 0x03, 0x0C, 0x00}})},
      {"lf-lines", Cat({{3, 0x07, 0x11, 0x1C}, Text("[a]\nx=1\n[b]\ny = 2\nlast")})},
  };
}

std::vector<Seed> BankSeeds() {
  const Bytes sample_record = MakeSampleRecord("C:\\SND\\piano.wav", {330, 16, 1, 22050, 1600});
  return {
      {"items", Cat({BankCommand(0, 5, Program(5, 2)), BankCommand(1, 130, Keymap(130, 3)),
                     BankCommand(2, 330, SampleHeader(330)), BankCommand(12, 0, Bytes(40)),
                     BankCommand(6, 5, Program(5, 2))})},
      {"aliases",
       Cat({BankCommand(3, 0, {kItemKindAlias, 0, 0x4B, 0x01, 0x4A, 0x01}), BankCommand(4, 400, {}),
            BankCommand(13, 331, {}), BankCommand(9, 331, {})})},
      {"sample-records",
       Cat({BankCommand(5, 0, sample_record), BankCommand(13, 330, {}),
            BankCommand(15, 1, Text("C:\\SND\\piano.wav")), BankCommand(14, 330, {})})},
      {"free-slots",
       Cat({BankCommand(1, 130, Keymap(130, 1)), BankCommand(10, 130, {}), BankCommand(18, 0, {}),
            BankCommand(11, 2000, {}), BankCommand(19, 0, {})})},
  };
}

std::vector<Seed> SynthReplySeeds() {
  using sorcom_emu::ReplyFrame;
  const Bytes program = Program(7, 1);
  const Bytes header(program.begin(), program.begin() + kItemHeaderSize);
  const Bytes empty(kItemHeaderSize, 0);
  return {
      // query, get of program 7 (arg 3 picks kind 3, number 111 % ...: the reply decides)
      {"query-get", Cat({{2, 0, 2, 2, 2},
                         ReplyFrame(kCommandQueryItem, header),
                         ReplyFrame(kCommandGetItem, program)})},
      {"reports", Cat({{4, 9, 0, 10, 0, 11, 0, 12, 0},
                       ReplyFrame(kCommandReportVersion, {1, 1, 2, 0, 0, 0}),
                       ReplyFrame(kCommandReportConfiguration, Report(0x00200000, 1)),
                       ReplyFrame(kCommandReportFreeMemory, Report(300000, 4000000)),
                       ReplyFrame(kCommandReportConfiguration, Report(50000, 0))})},
      {"finders", Cat({{2, 13, 0, 14, 0},
                       ReplyFrame(kCommandQueryItem, header),
                       ReplyFrame(kCommandQueryItem, empty)})},
      {"puts", Cat({{4, 3, 2, 4, 2, 6, 1, 5, 1},
                    ReplyFrame(kCommandGetItem, program),
                    ReplyFrame(kCommandQueryItem, empty)})},
      {"deletes", Cat({{2, 7, 4, 8, 4}, ReplyFrame(kCommandQueryItem, empty)})},
  };
}

// Seven 8-bit bytes are 56 bits and fill exactly eight 7-bit bytes. "group" is one such seven,
// with high bits both set and clear; the eight letters of "short" run one byte over.
std::vector<Seed> Pack7Seeds() {
  return {
      {"short", Text("SORVELLO")},
      {"group", {0xFF, 0x80, 0x7F, 0x00, 0x01, 0xFE, 0xAA}},
      {"record", Program(3, 2)},
  };
}

std::vector<Seed> EmulatorSeeds() {
  const Bytes download_header = Cat({U16(340), {20, 0, 0, 0}});
  Bytes download = RequestFrame(kCommandDownloadHeader, download_header);
  download.pop_back();  // the raw bytes follow the header, then F7
  download.insert(download.end(), 20, 0x9C);
  download.push_back(0xF7);
  return {
      {"queries", Cat({{0x00},
                       RequestFrame(kCommandPutItem, Program(9, 1)),
                       RequestFrame(kCommandQueryItem, Selector(3, 9, 28)),
                       RequestFrame(kCommandGetItem, Selector(3, 9, 28))})},
      {"reports", Cat({{0x05},
                       RequestFrame(kCommandReportVersion, {}),
                       RequestFrame(kCommandReportConfiguration, {}),
                       RequestFrame(kCommandReportFreeMemory, {}),
                       RequestFrame(kCommandClearMemory, {})})},
      {"aliases", Cat({{0x12},
                       RequestFrame(kCommandPutAlias, Cat({U16(400), U16(330)})),
                       RequestFrame(kCommandDeleteItem, Selector(5, 400, 22)),
                       RequestFrame(kCommandDeleteSample, U16(330))})},
      {"download", Cat({{0x33}, download, RequestFrame(kCommandQueryItem, Selector(2, 340, 46))})},
      {"interrupted", Cat({{0x07},
                           {0xF0, 0x07, 0x21, 0xF8, 0x01, 0x90, 0x3C, 0x40},
                           RequestFrame(kCommandReportVersion, {})})},
  };
}

// Bank files written by the library's own writer, and two with the version word set to
// the older formats.
std::vector<Seed> BankFileSeeds(const std::string& dir) {
  LibraryValues values;
  std::vector<Seed> seeds;
  auto write = [&](const std::string& name, CBank& bank) {
    const std::string path = dir + "/" + name + ".sbf";
    FileError cause{};
    if (!WriteBankFile(path.c_str(), 0, bank, &cause))
      throw std::runtime_error("seed bank " + name);
    seeds.push_back({name, sorcom::wavtest::ReadBytes(path)});
  };
  CBank empty(&values);
  write("empty", empty);

  CBank full(&values);
  const Bytes program = Program(5, 2), keymap = Keymap(130, 3), header = SampleHeader(330);
  full.PutProgram(5, program.data(), program.size());
  full.PutKeymap(130, keymap.data(), keymap.size());
  full.PutSampleHeader(330, header.data(), header.size());
  full.AddAlias(331, 330);
  full.AppendSampleRecord(MakeSampleRecord("C:\\SND\\piano.wav", {330, 16, 1, 22050, 1600}));
  full.m_strDescription = "Seed bank";
  write("items", full);

  for (uint16_t version : {kLastOldHeaderVersion, kLastNameOnlyVersion}) {
    Bytes old = seeds.back().bytes;
    EncodeFixed16(old.data() + kBankVersionOffset, version);
    seeds.push_back({"items-version-" + std::to_string(version), old});
  }
  return seeds;
}

// Frames on the wire after the first byte (1: a good hello goes first).
Bytes Framed(const service::Writer& frame) {
  Bytes out(4);
  // The length counts the frame's bytes and leaves out these four.
  EncodeFixed32(out.data(), static_cast<uint32_t>(frame.bytes().size()));
  out.insert(out.end(), frame.bytes().begin(), frame.bytes().end());
  return out;
}

std::vector<Seed> ServiceFrameSeeds() {
  using service::Frame;
  using service::Writer;
  Writer reverb = service::StartCall(service::kExportId<service::SORCOMGETREVERBPRESET_export>);
  reverb.I64(0);
  Writer hooks = service::StartCall(static_cast<uint32_t>(service::HostOp::kSetHooks));
  hooks.U8(1);
  hooks.U8(1);
  hooks.U8(0);
  Writer read = service::StartCall(service::kExportId<service::SORCOMGETALLDATABASEINFO_export>);
  read.I64(0);
  // A return frame sent when no call is waiting for one.
  Writer stray(Frame::kReturn);
  stray.I64(0);
  Writer hello(Frame::kHello);
  hello.U32(service::kMagic);
  hello.U32(service::kProtocolVersion);
  Bytes oversized = {1, 0, 0, 0, 0x04, 3};
  Bytes cut = Framed(reverb);
  // The length prefix still announces the whole frame, so the input ends three bytes before the
  // frame does.
  cut.resize(cut.size() - 3);
  return {
      {"call", Cat({{1}, Framed(reverb)})},
      {"calls-with-pump", Cat({{1}, Framed(hooks), Framed(read), Framed(reverb)})},
      {"stray-return", Cat({{1}, Framed(stray)})},
      {"short-hello", Cat({{0}, Framed(hello)})},
      {"oversized", Cat({{1}, oversized})},
      {"cut-call", Cat({{1}, cut})},
  };
}

}  // namespace

// Matches names by exact text against those in the target table. Only the wave_file and bank_file
// seeds need `scratch_dir`; the others are built in memory.
std::vector<Seed> SeedCorpus(std::string_view target, const std::string& scratch_dir) {
  if (target == "wave_file") return WaveSeeds(scratch_dir);
  if (target == "profile") return ProfileSeeds();
  if (target == "bank_records") return BankSeeds();
  if (target == "synth_replies") return SynthReplySeeds();
  if (target == "pack7") return Pack7Seeds();
  if (target == "emulator_sysex") return EmulatorSeeds();
  if (target == "bank_file") return BankFileSeeds(scratch_dir);
  if (target == "service_frames") return ServiceFrameSeeds();
  // An unknown name is not an error: a target added to the table without a branch here gets an
  // empty corpus directory.
  return {};
}

}  // namespace sorcom::fuzz
