// File faults through the platform's file layer: what the injector does to a file, that
// a settings write that fails at any step leaves the previous sorcom.ini byte for byte,
// leaves no temporary file, and does not keep the library from working afterwards, and
// that the bank file and WAV readers meet the faults of the platform they read through.
#include "support/file_faults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "bank/bank.h"
#include "bank/item_record.h"
#include "bankfile/bank_file.h"
#include "frame/app.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_system.h"
#include "platform/posix_platform.h"
#include "support/item_records.h"
#include "support/temp_dir.h"
#include "support/wav_fixtures.h"
#include "wave/wave_file.h"

namespace sorcom {
namespace {

using testing::FaultyFiles;

// Each test gets a fresh directory that serves as both paths in the platform's options, so files a
// test creates through dir are the ones the platform finds by bare name. All faults go through one
// shared injector, which does nothing until a test arms it.
class FileFaultsTest : public ::testing::Test {
 protected:
  // The body runs after the members declared below are initialised, so faults already points to an
  // injector when it is installed.
  FileFaultsTest() : platform(PosixPlatform::Options{dir.path(), dir.path()}) {
    platform.Files().InstallFaults(faults);
  }
  // The directory's entries apart from the settings file's lock file.
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      // The lock file may stay behind after a write, so it is skipped. Other names are kept, and a
      // leftover temporary file would show up in the comparison.
      if (e.path().string() != LockPathFor(dir.File("sorcom.ini"))) {
        out.push_back(e.path().filename().string());
      }
    }
    return out;
  }

  // The order of the members matters: platform is built from dir.path(), so dir has to be
  // constructed first and destroyed last.
  testing::TempDir dir;
  PosixPlatform platform;
  std::shared_ptr<FaultyFiles> faults = std::make_shared<FaultyFiles>();
};

TEST_F(FileFaultsTest, TheInjectorFailsWritesFillsTheDiskAndCutsReadsShort) {
  FileError error = FileError::kNone;
  auto file = platform.Files().CreateNew(dir.File("data.bin"), &error);
  ASSERT_NE(file, nullptr);
  const std::string bytes = "0123456789";
  // The count starts when the fault is armed, and just that one write fails: the first passes, the
  // second fails without storing a byte, the third passes again.
  faults->FailWrite(2);
  EXPECT_TRUE(file->Write(bytes.data(), 4, &error));
  EXPECT_FALSE(file->Write(bytes.data(), 4, &error));  // the second write
  EXPECT_EQ(error, FileError::kGeneric);
  EXPECT_TRUE(file->Write(bytes.data() + 4, 2, &error));
  faults->DiskFullAfter(3);
  EXPECT_FALSE(file->Write(bytes.data() + 6, 4, &error));  // writes what fits
  EXPECT_EQ(error, FileError::kDiskFull);
  EXPECT_FALSE(file->Write(bytes.data(), 1, &error));
  EXPECT_EQ(error, FileError::kDiskFull);
  // Failed attempts count as well: two writes that passed, the injected failure and two on the
  // full disk.
  EXPECT_EQ(faults->writes(), 5);
  file.reset();
  // The pieces are "0123", "45" and the three bytes "678" that still fitted, so the 9 is missing.
  EXPECT_EQ(dir.Read("data.bin"), "012345678");

  faults->EndReadsAt(4);
  auto reader = platform.Files().Open(dir.File("data.bin"), &error);
  ASSERT_NE(reader, nullptr);
  char buffer[16];
  size_t got = 0;
  // Sixteen bytes are asked for and four exist before the cut. With a count to report them
  // through, a short read is a success.
  EXPECT_TRUE(reader->Read(buffer, sizeof buffer, &got, &error));
  EXPECT_EQ(std::string(buffer, got), "0123");
  // Nothing is left before the cut and no count is passed, so the read fails with end of file.
  EXPECT_FALSE(reader->Read(buffer, 1, nullptr, &error));
  EXPECT_EQ(error, FileError::kEndOfFile);
  faults->FailReads();
  EXPECT_FALSE(reader->Read(buffer, 1, &got, &error));

  // Files opened without the platform's layer, or after the hook is removed, are plain.
  faults->Clear();
  // The fault stays armed through both writes below. The plain file bypasses the hook and does not
  // use it up, so the last write would fail if the hook were still installed.
  faults->FailWrite(1);
  auto plain = ByteFile::Create(dir.File("plain.bin"), &error);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->Write(bytes.data(), 1, &error));
  platform.Files().InstallFaults(nullptr);
  auto again = platform.Files().CreateNew(dir.File("again.bin"), &error);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->Write(bytes.data(), 1, &error));
}

TEST_F(FileFaultsTest, AFailedSettingsWriteLeavesThePreviousFileAndTheNextOneWorks) {
  const std::string before =
      "; shared with the other program\r\n[Sorvello 1]\r\nReverb Preset=4\r\n\r\n[Sorcom]\r\n"
      "Patch Delay=20\r\n";
  struct Case {
    const char* what;
    std::function<void()> fault;
  };
  const Case cases[] = {
      {"the write fails", [&] { faults->FailWrite(1); }},
      {"the disk is full", [&] { faults->DiskFullAfter(0); }},
      {"the disk fills up mid-write", [&] { faults->DiskFullAfter(30); }},
      {"the flush fails", [&] { faults->FailFlush(FileError::kDiskFull); }},
      {"the rename fails", [&] { faults->FailRename(FileError::kAccessDenied); }},
      {"the old file reads short", [&] { faults->EndReadsAt(40); }},
      {"the old file cannot be read", [&] { faults->FailReads(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("sorcom.ini", before);
    faults->Clear();
    c.fault();
    EXPECT_FALSE(
        platform.WritePrivateProfileString("Sorvello 1", "Chorus Preset", "6", "sorcom.ini"));
    faults->Clear();
    c.fault();
    EXPECT_FALSE(
        platform.WritePrivateProfileString("Sorvello 1", "Reverb Preset", nullptr, "sorcom.ini"));
    EXPECT_EQ(dir.Read("sorcom.ini"), before);
    EXPECT_EQ(Entries(), std::vector<std::string>{"sorcom.ini"}) << "a temporary file was left";

    faults->Clear();
    EXPECT_EQ(platform.GetPrivateProfileInt("Sorvello 1", "Reverb Preset", 0, "sorcom.ini"), 4);
    EXPECT_TRUE(
        platform.WritePrivateProfileString("Sorvello 1", "Chorus Preset", "6", "sorcom.ini"));
    EXPECT_EQ(platform.GetPrivateProfileInt("Sorvello 1", "Chorus Preset", 0, "sorcom.ini"), 6);
    EXPECT_EQ(platform.GetPrivateProfileInt("Sorcom", "Patch Delay", 0, "sorcom.ini"), 20);
  }
}

TEST_F(FileFaultsTest, TheLibraryGoesOnWorkingThroughAFullDisk) {
  CSorcomApp app(platform);
  app.InitInstance();
  // The file is written after InitInstance, so the test starts from this text whatever start-up
  // left there.
  dir.Write("sorcom.ini", "[Sorvello 1]\nReverb Preset=2\n");
  faults->DiskFullAfter(0);
  EXPECT_FALSE(app.settings().WriteReverbPreset("Sorvello 1", 5));
  // The failed write must not leave 5 behind in memory: the value read has to agree with the 2
  // still on disk.
  EXPECT_EQ(app.settings().ReadReverbPreset("Sorvello 1"), 2);
  EXPECT_EQ(dir.Read("sorcom.ini"), "[Sorvello 1]\nReverb Preset=2\n");
  faults->Clear();
  EXPECT_TRUE(app.settings().WriteReverbPreset("Sorvello 1", 5));
  EXPECT_EQ(app.settings().ReadReverbPreset("Sorvello 1"), 5);
}

TEST_F(FileFaultsTest, BankFileAndWaveReadsMeetThePlatformsReadFaults) {
  // A bank of three 62-byte programs: the second starts at 326, the third at 388.
  LibraryValues values;
  CBank bank(&values);
  for (uint16_t n = 0; n < 3; ++n) {
    ASSERT_TRUE(bank.programs().Store(n, testing::ItemRecord(kItemKindProgram, n, 40, n + 1)));
  }
  const std::string bank_path = dir.File("bank.sbf");
  ASSERT_TRUE(WriteBankFile(bank_path.c_str(), 0, bank, nullptr, platform.Files()));
  // A mono 16-bit file of 10000 data bytes: data from offset 44, blocks of 4096.
  const std::string wav_path = dir.File("tone.wav");
  wavtest::WriteBytes(wav_path, wavtest::PcmWavBytes({}, wavtest::PatternBytes(10000)));

  struct Case {
    const char* what;
    std::function<void()> fault;
    uint16_t bank_result;
    int programs_kept;
    int32_t wave_status;     // of the format read
    int blocks_before_fail;  // blocks ReadChunk delivers before it reports a read error
  };
  const Case cases[] = {
      {"no fault", [] {}, kResultOk, 3, kWaveOk, 3},
      {"every read fails", [&] { faults->FailReads(); }, kResultNotBankFile, 0, kWaveOpenError, 0},
      {"the header reads short", [&] { faults->EndReadsAt(200); }, kResultNotBankFile, 0, kWaveOk,
       0},
      {"the files end inside the second record / block", [&] { faults->EndReadsAt(350); },
       kResultBankRecord, 1, kWaveOk, 0},
      {"the files end inside the third block", [&] { faults->EndReadsAt(44 + 9000); }, kResultOk, 3,
       kWaveOk, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    faults->Clear();
    c.fault();
    CBank read(&values);
    EXPECT_EQ(ReadBankFile(bank_path.c_str(), read, platform.Files()), c.bank_result);
    EXPECT_EQ(read.programs().count(), c.programs_kept);

    CWaveFile wave(wav_path, platform.Files());
    EXPECT_EQ(wave.GetStatus(), c.wave_status);
    if (wave.GetStatus() != kWaveOk) continue;
    std::vector<uint8_t> buffer(4096);
    WaveReadRequest request;
    request.remaining = wave.GetDataLength();
    request.buffer = buffer.data();
    request.capacity = static_cast<uint32_t>(buffer.size());
    int blocks = 0;
    do {
      wave.ReadChunk(request);
      if (request.status == kWaveOk || request.status == kWaveLastBlock) ++blocks;
    } while (request.status == kWaveOk);
    EXPECT_EQ(blocks, c.blocks_before_fail);
    EXPECT_EQ(request.status, c.blocks_before_fail == 3 ? kWaveLastBlock : kWaveOpenError);
  }
}

}  // namespace
}  // namespace sorcom
