// The emulated synth's state file: a synth saved and loaded into another is the same
// synth (RAM items, aliases, samples, settings; not its ROM), the file is written through
// the library's file layer, and a file that is cut short, altered or inconsistent is refused
// with the synth left exactly as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "emulator/emulator_frames.h"
#include "emulator/seven_bit.h"
#include "emulator/synth.h"
#include "platform/midi/emulated_synth_state.h"
#include "support/temp_dir.h"
#include "support/wav_fixtures.h"

namespace sorcom_emu {
namespace {

using Bytes = std::vector<uint8_t>;
using frames::Record;
using sorcom::testing::TempDir;
using sorcom::wavtest::ReadBytes;
using sorcom::wavtest::WriteBytes;

// Saves as the library does: through its file layer.
bool Save(const Synth& synth, const std::string& path) {
  return sorcom::SaveEmulatedSynthState(synth, sorcom::DefaultFileSystem(), path);
}

void Download(Synth& synth, uint16_t number, const Bytes& data) {
  Bytes stream = frames::DownloadHeader(number, static_cast<uint32_t>(data.size() + 16));
  stream.insert(stream.end(), data.begin(), data.end());
  stream.insert(stream.end(), 16, 0x00);
  stream.push_back(0xF7);
  ASSERT_TRUE(synth.ReceiveLong(Port::kMain, stream.data(), stream.size()));
}

// The small synth whose file layout the damage cases below rely on: one 40-byte program,
// two aliases, one 4-byte sample (a file of 125 bytes).
void Fill(Synth& synth) {
  synth.PutRamItem(Record(3, 7, 18, 0x5A));
  synth.PutRomItem(Record(3, 8, 18, 0x11));
  const Bytes alias1 = frames::Frame(6, {0x4A, 0x01, 0x10, 0x00});
  const Bytes alias2 = frames::Frame(6, {0x4C, 0x01, 0x10, 0x00});
  synth.ReceiveLong(Port::kMain, alias1.data(), alias1.size());  // 330 -> 16
  synth.ReceiveLong(Port::kMain, alias2.data(), alias2.size());  // 332 -> 16
  Download(synth, 340, {1, 0xF7, 0xF0, 4});
  synth.set_version({0x00, 0x01, 9, 8, 7, 6});
  synth.set_configuration(200000, 77);
  synth.set_master_volume(99);
}

uint64_t Fnv(const Bytes& b, size_t n) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (size_t k = 0; k < n; ++k) h = (h ^ b[k]) * 0x100000001B3ull;
  return h;
}

// Rewrites the checksum so that only the change made shows.
Bytes Resealed(Bytes b) {
  const uint64_t h = Fnv(b, b.size() - 8);
  for (int k = 0; k < 8; ++k) b[b.size() - 8 + k] = static_cast<uint8_t>(h >> (8 * k));
  return b;
}

void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

class EmuSynthStateTest : public testing::Test {
 protected:
  TempDir dir;
};

TEST_F(EmuSynthStateTest, ALoadedSynthIsTheSavedOneAndSavesTheSameFile) {
  Synth a;
  Fill(a);
  a.PutRamItem(Record(1, 200, 30, 0x21));
  a.PutRamItem(Record(2, 400, 24, 0x31));
  Download(a, 341, sorcom::wavtest::PatternBytes(10000, 3));
  a.set_free_memory(UINT32_MAX, UINT32_MAX);  // totals beyond 32 bits
  const std::string first = dir.File("first.state");
  ASSERT_TRUE(Save(a, first));

  Synth b;
  b.PutRamItem(Record(3, 1, 10, 0));  // replaced by the load
  ASSERT_TRUE(b.LoadState(first));
  EXPECT_FALSE(b.HasRamItem(3, 1));
  ASSERT_EQ(b.RamItemCount(), a.RamItemCount());
  for (const ItemKey& k : a.RamItems())
    EXPECT_EQ(b.FindItem(k.kind, k.number), a.FindItem(k.kind, k.number));
  EXPECT_FALSE(b.FindItem(3, 8).has_value());  // ROM is not part of the state
  EXPECT_EQ(b.AliasTarget(330), 16);
  EXPECT_EQ(b.AliasTarget(332), 16);
  EXPECT_EQ(b.AliasCount(), 2u);
  EXPECT_EQ(b.SampleData(340), (Bytes{1, 0xF7, 0xF0, 4}));
  EXPECT_EQ(b.SampleData(341), a.SampleData(341));
  EXPECT_EQ(b.free_patch_memory(), UINT32_MAX);
  EXPECT_EQ(b.free_sample_memory(), UINT32_MAX);
  EXPECT_EQ(b.master_volume(), 99);
  // The version and configuration come back on the wire; the old version still ignores
  // the clear-memory message.
  std::vector<Bytes> replies;
  b.SetReplySink([&](Bytes r) { replies.push_back(std::move(r)); });
  const Bytes reports = {0xF0, 0x07, 0x21, 0x01, 0x0A, 0xF7, 0xF0, 0x07, 0x21,
                         0x01, 0x0B, 0xF7, 0xF0, 0x07, 0x21, 0x01, 0x0D, 0xF7};
  b.ReceiveLong(Port::kMain, reports.data(), reports.size());
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(Unpack7(replies[0].data() + 5, replies[0].size() - 6, 6), (Bytes{0, 1, 9, 8, 7, 6}));
  EXPECT_EQ(Unpack7(replies[1].data() + 5, replies[1].size() - 6, 8),
            (Bytes{0x40, 0x0D, 0x03, 0x00, 77, 0, 0, 0}));
  EXPECT_TRUE(b.HasRamItem(3, 7));

  const std::string second = dir.File("second.state");
  ASSERT_TRUE(Save(b, second));
  EXPECT_EQ(ReadBytes(second), ReadBytes(first));
  // Nothing but the two files is left in the directory.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2u);
}

TEST_F(EmuSynthStateTest, ADamagedFileIsRefusedAndTheSynthStaysAsItWas) {
  Synth source;
  Fill(source);
  const std::string good_path = dir.File("good.state");
  ASSERT_TRUE(Save(source, good_path));
  const Bytes good = ReadBytes(good_path);
  ASSERT_EQ(good.size(), 125u);

  Synth target;
  target.PutRamItem(Record(1, 3, 12, 0x44));
  const std::string before_path = dir.File("before.state");
  ASSERT_TRUE(Save(target, before_path));
  const Bytes before = ReadBytes(before_path);

  std::vector<std::pair<std::string, Bytes>> cases;
  for (size_t n = 0; n < good.size(); ++n) {
    cases.push_back({"cut to " + std::to_string(n), Bytes(good.begin(), good.begin() + n)});
  }
  for (size_t at = 0; at < good.size(); ++at) {
    Bytes b = good;
    b[at] ^= 0x10;
    cases.push_back({"byte " + std::to_string(at) + " altered", b});
  }
  Bytes b = good;
  b.push_back(0);
  cases.push_back({"a byte after the checksum", b});
  // Consistent checksums, inconsistent contents.
  b = good;
  b[8] = 2;
  cases.push_back({"format version 2", Resealed(b)});
  b = good;
  b[51 + 4] = 19;
  cases.push_back({"data length disagrees with the record size", Resealed(b)});
  b = good;
  b[51] = 5;
  cases.push_back({"a record of kind 5", Resealed(b)});
  b = good;
  PutU32(b, 47, 0xFFFFFF00u);
  cases.push_back({"an item larger than the file", Resealed(b)});
  b = good;
  PutU32(b, 43, 2);
  cases.push_back({"one item more than there are", Resealed(b)});
  b = good;
  b[99] = b[95];
  b[100] = b[96];
  cases.push_back({"an alias twice", Resealed(b)});
  b = good;
  PutU32(b, 109, 1000);
  cases.push_back({"a sample larger than the file", Resealed(b)});
  b = good;
  for (int k = 0; k < 8; ++k) b[26 + k] = k == 0 ? 39 : 0;
  cases.push_back({"patch memory too small for the items", Resealed(b)});
  cases.push_back({"a directory", {}});

  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    std::string path = dir.File("bad.state");
    if (what == "a directory") {
      path = dir.path();
    } else {
      WriteBytes(path, bytes);
    }
    EXPECT_FALSE(target.LoadState(path));
    ASSERT_TRUE(Save(target, before_path));
    ASSERT_EQ(ReadBytes(before_path), before);
  }
  EXPECT_FALSE(target.LoadState(dir.File("missing.state")));
  // The untouched file still loads.
  EXPECT_TRUE(target.LoadState(good_path));
  EXPECT_TRUE(target.HasRamItem(3, 7));
}

TEST_F(EmuSynthStateTest, ASaveThatCannotBeWrittenLeavesNothingBehind) {
  Synth synth;
  Fill(synth);
  EXPECT_FALSE(Save(synth, dir.File("no/such/dir/x.state")));
  EXPECT_FALSE(Save(synth, ""));
  // A directory in the file's place cannot be replaced: the save fails, the temporary
  // file goes, the directory stays.
  std::filesystem::create_directory(dir.File("taken"));
  EXPECT_FALSE(Save(synth, dir.File("taken")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("taken")));
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace sorcom_emu
