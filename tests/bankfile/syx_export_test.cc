// The SYX export: the file's messages byte for byte and fed back into a fresh emulated
// synth (which must load the same items and sample bytes), where sample files are looked
// for, the substitute prompt, the halt, a synth bank left unchanged, and files that
// cannot be created.
#include "bankfile/syx_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bank/item_record.h"
#include "bank/sample_record.h"
#include "base/coding.h"
#include "emulator/synth.h"
#include "sample/sample_fixture.h"
#include "support/file_faults.h"
#include "synth/pack7.h"

namespace sorcom {
namespace {

using testing::Item;
using testing::PutRecord;
using testing::SampleFixture;
using wavtest::Bytes;
using wavtest::PatternBytes;

// Builds the message expected for one record: five lead bytes, of which the last is the command
// (3, put item), the record packed to 7-bit bytes, and the end byte. Packing turns 7 bytes into 8,
// and a shorter last group of n bytes into n + 1. A 46-byte record is 6 groups and 4 bytes over,
// so 48 + 5 = 53 packed bytes and a message of 5 + 53 + 1 = 59.
Bytes StoreItemMessage(const Bytes& record) {
  Bytes out = {0xF0, 0x07, 0x21, 0x01, 0x03};
  // Room for one extra byte per started group of 7, with one to spare; the next line cuts the
  // buffer to the length Pack7 returns. For 46 bytes that is 54 reserved and 53 used.
  Bytes packed(record.size() + record.size() / 7 + 2);
  packed.resize(Pack7(record.data(), packed.data(), static_cast<uint16_t>(record.size())));
  out.insert(out.end(), packed.begin(), packed.end());
  out.push_back(0xF7);
  return out;
}

class SyxExportTest : public SampleFixture {
 protected:
  CBank& bank() { return synth(0).m_bank; }
  void Put(const Bytes& record) { PutRecord(bank(), record); }
  int16_t Export(const std::string& path) {
    TaskGuard guard(app->lock());
    return WriteSyxFile(synth(0), path.c_str());
  }
  // The file fed to a fresh emulated synth, one transmission per 1000 bytes.
  sorcom_emu::Synth& Replay(const Bytes& file) {
    replay.set_memory_sizes(1 << 20, 64 << 20);
    for (size_t at = 0; at < file.size(); at += 1000) {
      replay.ReceiveLong(sorcom_emu::Port::kMain, file.data() + at,
                         std::min<size_t>(1000, file.size() - at));
    }
    for (const auto& m : replay.Log()) EXPECT_FALSE(m.discarded);
    return replay;
  }
  sorcom_emu::Synth replay;
};

TEST_F(SyxExportTest, ItemsOnlyBankIsFourStoreItemMessages) {
  const Bytes h1 = Item(2, 5, 24, 1, "first");
  const Bytes h2 = Item(2, 400, 24, 2, "second");
  const Bytes km = Item(1, 130, 30, 3, "keys");
  const Bytes pg = Item(3, 7, 80, 4, "prog");
  // Stored in the reverse of the expected order, so the order in the file comes from the export:
  // sample headers, then keymaps, then programs, with lower numbers first within a kind.
  for (const Bytes* r : {&pg, &km, &h2, &h1}) Put(*r);
  bank().AddAlias(400, 5);  // aliases are not written
  const std::string path = dir.File("bank.syx");
  ASSERT_EQ(Export(path), 0);
  Bytes expected;
  for (const Bytes* r : {&h1, &h2, &km, &pg}) {
    const Bytes m = StoreItemMessage(*r);
    expected.insert(expected.end(), m.begin(), m.end());
  }
  const Bytes file = wavtest::ReadBytes(path);
  EXPECT_EQ(file, expected);
  EXPECT_EQ(StoreItemMessage(h1).size(), 59u);
  sorcom_emu::Synth& fed = Replay(file);
  for (const Bytes* r : {&h1, &h2, &km, &pg}) {
    // Kind and number are read back from the record itself, from byte 0 and from offset 2.
    EXPECT_EQ(fed.FindItem((*r)[0], DecodeFixed16(r->data() + 2)), *r);
  }
  EXPECT_EQ(fed.AliasCount(), 0u);
  EXPECT_TRUE(emu(emu_id).Log().empty());  // the export talks to no synth
}

TEST_F(SyxExportTest, SampleDataOfRecordsAndAliasesAndTheBankUnchanged) {
  const Bytes mono = PatternBytes(5000, 1);
  const Bytes frames = PatternBytes(4 * 1500, 2);
  Bytes right;
  for (size_t i = 0; i < frames.size(); i += 4)
    right.insert(right.end(), frames.begin() + i + 2, frames.begin() + i + 4);
  const std::string mono_path =
      wavtest::MakeSoxWavFromSamples(dir.path(), "Solo.wav", 16, 1, 22050, mono);
  const std::string stereo_path =
      wavtest::MakeSoxWavFromSamples(dir.path(), "Duo.wav", 16, 2, 22050, frames);
  Bytes h400 = Item(2, 400, 24, 5, "old name");
  EncodeFixed32(h400.data() + 26, 999999);  // end past the data: clamped in the message
  const Bytes h401 = Item(2, 401, 24, 6, "right");
  const Bytes h402 = Item(2, 402, 24, 7, "alias");
  Put(h400);
  Put(h401);
  Put(h402);
  bank().AddSampleRecord(mono_path, 400, 0);
  bank().AddSampleRecord(stereo_path, 401, 2);
  bank().AddAlias(402, 400);
  const std::string path = dir.File("s.syx");
  ASSERT_EQ(Export(path), 0);

  const Bytes file = wavtest::ReadBytes(path);
  sorcom_emu::Synth& fed = Replay(file);
  EXPECT_EQ(fed.SampleData(400), mono);
  EXPECT_EQ(fed.SampleData(401), right);
  EXPECT_EQ(fed.SampleData(402), mono);  // the alias gets its target's data
  const auto sent = fed.FindItem(2, 400);
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent->data() + 6)).substr(0, 16), "solo.wav");
  EXPECT_EQ(DecodeFixed32(sent->data() + 26), 5000u);
  EXPECT_EQ(
      std::string(reinterpret_cast<const char*>(fed.FindItem(2, 401)->data() + 6)).substr(0, 16),
      "duo.wavr");
  // The message of 400 comes right after its data: 12 + 5000 + 17 bytes first.
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 5), (Bytes{0xF0, 0x07, 0x21, 0x01, 0x05}));
  EXPECT_EQ(file[12 + 5000 + 16], 0xF7);
  // The synth bank keeps its own header bytes.
  EXPECT_EQ(Bytes(bank().sample_headers().BlockOf(400), bank().sample_headers().BlockOf(400) + 46),
            h400);
}

TEST_F(SyxExportTest, OldBankFindsFilesByHeaderNameBesideTheBankFile) {
  std::filesystem::create_directories(dir.File("banks"));
  const Bytes frames = PatternBytes(4 * 100, 3);
  Bytes left;
  for (size_t i = 0; i < frames.size(); i += 4)
    left.insert(left.end(), frames.begin() + i, frames.begin() + i + 2);
  wavtest::MakeSoxWavFromSamples(dir.File("banks"), "tone.wav", 16, 2, 22050, frames);
  Put(Item(2, 410, 24, 1, "tone.wavl"));
  bank().m_nFormatVersion = 256;
  bank().m_strFilePath = dir.File("banks") + "/old.sbf";
  const std::string path = dir.File("old.syx");
  ASSERT_EQ(Export(path), 0);
  EXPECT_EQ(Replay(wavtest::ReadBytes(path)).SampleData(410), left);
  EXPECT_TRUE(shown.empty());
}

TEST_F(SyxExportTest, MissingFilesAreAskedForAndTheChosenDirectoryIsRemembered) {
  std::filesystem::create_directories(dir.File("new"));
  const Bytes a = PatternBytes(300, 4), b = PatternBytes(200, 5);
  const std::string sub = wavtest::MakeSoxWavFromSamples(dir.File("new"), "a.wav", 16, 1, 22050, a);
  wavtest::MakeSoxWavFromSamples(dir.File("new"), "b.wav", 16, 1, 22050, b);
  for (uint16_t n : {420, 421, 422}) Put(Item(2, n, 24, 1, "x"));
  // The directories are in a form that does not exist here, so only the part after the last
  // backslash can lead to a file.
  bank().AddSampleRecord("C:\\GONE\\a.wav", 420, 0);
  bank().AddSampleRecord("C:\\GONE\\b.wav", 421, 0);
  bank().AddSampleRecord("C:\\GONE\\c.wav", 422, 0);
  // The handler is a lambda without captures, so the answer and the call count reach it through
  // the user pointer.
  struct Chooser {
    std::string answer;
    int asked = 0;
  } chooser{sub};
  platform.SetOpenFileHandler(
      [](uint16_t, const char*, const char*, const char*, const char*, char* chosen, size_t cap,
         void* user) {
        auto* c = static_cast<Chooser*>(user);
        ++c->asked;
        if (c->asked > 1) return 0;  // Cancel for the third file
        std::snprintf(chosen, cap, "%s", c->answer.c_str());
        return 1;
      },
      &chooser);
  const std::string path = dir.File("m.syx");
  ASSERT_EQ(Export(path), 0);
  platform.SetOpenFileHandler(nullptr, nullptr);
  // a.wav chosen; b.wav found in the remembered directory; c.wav asked for and cancelled.
  EXPECT_EQ(chooser.asked, 2);
  // Two prompts for three missing files: b.wav was found without one, in the directory chosen for
  // a.wav.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0].text.find("a.wav"), std::string::npos);
  sorcom_emu::Synth& fed = Replay(wavtest::ReadBytes(path));
  EXPECT_EQ(fed.SampleData(420), a);
  EXPECT_EQ(fed.SampleData(421), b);
  EXPECT_FALSE(fed.SampleData(422).has_value());
  EXPECT_TRUE(fed.FindItem(2, 422).has_value());  // its header is still written
}

// A halt asked for while the missing-file prompt is up ends the export where it ends the
// bank send: a sample whose file was not found still gets its header; one whose substitute
// was chosen gets neither data nor header. Nothing after it is written.
TEST_F(SyxExportTest, HaltKeepsTheMessagesWrittenSoFar) {
  const std::string sub = wavtest::MakeSoxWav(dir.path(), "sub.wav", 16, 1, 22050, 100);
  // 430 has no sample record, so it is written before any prompt; 431 brings up the prompt during
  // which the halt is set. The keymap put in below comes after both and must not appear in either
  // case.
  const Bytes h1 = Item(2, 430, 24, 1, "one");
  const Bytes h2 = Item(2, 431, 24, 2, "two");
  Put(h1);
  Put(h2);
  Put(Item(1, 140, 30, 3, "keys"));
  bank().AddSampleRecord(dir.File("missing.wav"), 431, 0);
  struct Case {
    const char* what;
    const char* chosen;  // the dialog's answer; null: Cancel
    Bytes expected;
  };
  Bytes both = StoreItemMessage(h1);
  const Bytes second = StoreItemMessage(h2);
  both.insert(both.end(), second.begin(), second.end());
  const std::vector<Case> cases = {
      {"file not found", nullptr, both},
      {"substitute chosen", sub.c_str(), StoreItemMessage(h1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Runs while the message box is up, so the halt is already set when the export goes on with
    // the answer.
    while_shown = [this] { app->m_bHalt = 1; };
    platform.SetOpenFileHandler(
        [](uint16_t, const char*, const char*, const char*, const char*, char* chosen, size_t cap,
           void* user) {
          // A null user pointer stands for Cancel, which gives the "file not found" case.
          if (user == nullptr) return 0;
          std::snprintf(chosen, cap, "%s", static_cast<const char*>(user));
          return 1;
        },
        const_cast<char*>(c.chosen));
    const std::string path = dir.File("h.syx");
    EXPECT_EQ(Export(path), 0);
    platform.SetOpenFileHandler(nullptr, nullptr);
    while_shown = nullptr;
    // Left set, the halt would carry over into the next case and act before that case's own
    // prompt.
    app->m_bHalt = 0;
    EXPECT_EQ(wavtest::ReadBytes(path), c.expected);
  }
}

// The download's gates hold for the file too: a data chunk declaring 0xFFFFFFF8 bytes
// (its announced length would wrap 32 bits) or a format the download refuses gives no
// sample-data message; the header is written unchanged and the export goes on.
TEST_F(SyxExportTest, ASampleTheDownloadWouldRefuseIsLeftOut) {
  const Bytes good = PatternBytes(600, 9);
  const std::string good_wav =
      wavtest::MakeSoxWavFromSamples(dir.path(), "good.wav", 16, 1, 22050, good);
  const std::string huge = dir.File("huge.wav");
  wavtest::WriteBytes(huge,
                      wavtest::RiffBuilder()
                          .Chunk("fmt ", wavtest::FmtBytes(wavtest::WaveFormat(1, 1, 22050, 16)))
                          .ChunkWithSize("data", 0xFFFFFFF8u, PatternBytes(64, 3))
                          .Build());
  const std::string adpcm = dir.File("adpcm.wav");
  wavtest::WriteBytes(adpcm,
                      wavtest::RiffBuilder()
                          .Chunk("fmt ", wavtest::FmtBytes(wavtest::WaveFormat(2, 1, 22050, 4)))
                          .Chunk("fact", wavtest::FactBytes(100))
                          .Chunk("data", Bytes(50, 1))
                          .Build());
  for (const std::string& refused : {huge, adpcm}) {
    SCOPED_TRACE(refused);
    bank().Clear();
    const Bytes h460 = Item(2, 460, 24, 1, "refused");
    Put(h460);
    Put(Item(2, 461, 24, 2, "good"));
    bank().AddSampleRecord(refused, 460, 0);
    bank().AddSampleRecord(good_wav, 461, 0);
    const std::string path = dir.File("g.syx");
    ASSERT_EQ(Export(path), 0);
    const Bytes file = wavtest::ReadBytes(path);
    // The refused sample's header message comes first, with no sample data before it.
    const Bytes first = StoreItemMessage(h460);
    ASSERT_GE(file.size(), first.size());
    EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(first.size())), first);
    sorcom_emu::Synth fed;
    fed.set_memory_sizes(1 << 20, 1 << 20);
    fed.ReceiveLong(sorcom_emu::Port::kMain, file.data(), file.size());
    for (const auto& m : fed.Log()) EXPECT_FALSE(m.discarded);
    EXPECT_FALSE(fed.SampleData(460).has_value());
    EXPECT_EQ(fed.FindItem(2, 460), h460);
    EXPECT_EQ(fed.SampleData(461), good);
    EXPECT_EQ(file.size(), StoreItemMessage(h460).size() + 12 + good.size() + 17 +
                               StoreItemMessage(Item(2, 461, 24, 2, "good.wav")).size());
  }
}

TEST_F(SyxExportTest, FilesThatCannotBeCreatedGive112AndLeaveNothing) {
  Put(Item(2, 440, 24, 1, "one"));
  EXPECT_EQ(Export(dir.File("no/such/dir/x.syx")), 112);
  EXPECT_EQ(Export(""), 112);
  // A path that ends in a slash names a directory, with no file name to create.
  EXPECT_EQ(Export(dir.path() + "/"), 112);
  {
    TaskGuard guard(app->lock());
    EXPECT_EQ(WriteSyxFile(synth(0), nullptr), 112);
  }
  // Looks for "syx" anywhere in a name, so a leftover whose name merely contains it is counted
  // too.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    entries += e.path().filename().string().find("syx") != std::string::npos;
  }
  EXPECT_EQ(entries, 0u);
}

TEST_F(SyxExportTest, AFailedWriteLeavesThePreviousFileAndNoTemporary) {
  Put(Item(2, 440, 24, 1, "one"));
  dir.Write("bank.syx", "previous");
  // Sorted because directory_iterator gives no fixed order, and the lists are compared as a whole.
  const auto Entries = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = Entries();
  auto faults = std::make_shared<testing::FaultyFiles>();
  platform.Files().InstallFaults(faults);
  for (const bool disk_full : {false, true}) {
    SCOPED_TRACE(disk_full ? "disk full" : "write fails");
    // Drops the fault of the previous pass, so each pass meets only its own.
    faults->Clear();
    if (disk_full) {
      faults->DiskFullAfter(3);
    } else {
      faults->FailWrite(1);
    }
    EXPECT_EQ(Export(dir.File("bank.syx")), 112);
    // The old content has to survive both kinds of failure, so the new file may take the place of
    // the old one only after it has been written completely.
    EXPECT_EQ(dir.Read("bank.syx"), "previous");
    EXPECT_EQ(Entries(), before) << "a temporary file was left";
  }
  faults->Clear();
  // The same export to the same path succeeds once the faults are gone, so the failures above came
  // from them and the existing file is no obstacle.
  EXPECT_EQ(Export(dir.File("bank.syx")), 0);
  EXPECT_EQ(wavtest::ReadBytes(dir.File("bank.syx")), StoreItemMessage(Item(2, 440, 24, 1, "one")));
  platform.Files().InstallFaults(nullptr);
}

TEST_F(SyxExportTest, ARecordLongerThanTheTransmitBufferIsWrittenWhole) {
  // The record is 5022 bytes, 717 groups of 7 and 3 over, so it packs to 5736 + 4 = 5740 bytes and
  // the message is 5746. It must stay one message, with a single start and a single end byte.
  const Bytes big = Item(3, 9, 5000, 6, "big");
  Put(big);
  const std::string path = dir.File("big.syx");
  ASSERT_EQ(Export(path), 0);
  EXPECT_EQ(wavtest::ReadBytes(path), StoreItemMessage(big));
}

TEST_F(SyxExportTest, UnreadableDataIsWrittenAsZerosOfTheAnnouncedLength) {
  // The file holds its 9000 bytes of data, but reads of it end after the first 5000 once
  // the export runs (the file is cut while it is read).
  const Bytes contents = PatternBytes(9000, 8);
  const Bytes present(contents.begin(), contents.begin() + 5000);
  const std::string wav = dir.File("cut.wav");
  wavtest::WriteBytes(wav,
                      wavtest::RiffBuilder()
                          .Chunk("fmt ", wavtest::FmtBytes(wavtest::WaveFormat(1, 1, 22050, 16)))
                          .Chunk("data", contents)
                          .Build());
  Put(Item(2, 450, 24, 1, "cut"));
  bank().AddSampleRecord(wav, 450, 0);
  const std::string path = dir.File("c.syx");
  auto faults = std::make_shared<testing::FaultyFiles>();
  faults->EndReadsAt(44 + 5000);
  platform.Files().InstallFaults(faults);
  const int16_t exported = Export(path);
  platform.Files().InstallFaults(nullptr);
  ASSERT_EQ(exported, 0);
  const auto data = Replay(wavtest::ReadBytes(path)).SampleData(450);
  ASSERT_TRUE(data.has_value());
  ASSERT_EQ(data->size(), 9000u);
  EXPECT_EQ(Bytes(data->begin(), data->begin() + 4096),
            Bytes(present.begin(), present.begin() + 4096));
  EXPECT_EQ(Bytes(data->begin() + 4096, data->end()), Bytes(9000 - 4096, 0));
}

}  // namespace
}  // namespace sorcom
