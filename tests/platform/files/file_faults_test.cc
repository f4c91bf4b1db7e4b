// File faults through the platform's file layer: what the injector does to a file, and
// that a settings write that fails at any step leaves the previous sorcom.ini byte for
// byte, leaves no temporary file, and does not keep the library from working afterwards.
#include "support/file_faults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "frame/app.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_system.h"
#include "platform/posix_platform.h"
#include "support/temp_dir.h"

namespace sorcom {
namespace {

using testing::FaultyFiles;

class FileFaultsTest : public ::testing::Test {
 protected:
  FileFaultsTest() : platform(PosixPlatform::Options{dir.path(), dir.path()}) {
    platform.Files().InstallFaults(faults);
  }
  // The directory's entries apart from the settings file's lock file.
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
      if (e.path().string() != LockPathFor(dir.File("sorcom.ini"))) {
        out.push_back(e.path().filename().string());
      }
    }
    return out;
  }

  testing::TempDir dir;
  PosixPlatform platform;
  std::shared_ptr<FaultyFiles> faults = std::make_shared<FaultyFiles>();
};

TEST_F(FileFaultsTest, TheInjectorFailsWritesFillsTheDiskAndCutsReadsShort) {
  FileError error = FileError::kNone;
  auto file = platform.Files().CreateNew(dir.File("data.bin"), &error);
  ASSERT_NE(file, nullptr);
  const std::string bytes = "0123456789";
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
  EXPECT_EQ(faults->writes(), 5);
  file.reset();
  EXPECT_EQ(dir.Read("data.bin"), "012345678");

  faults->EndReadsAt(4);
  auto reader = platform.Files().Open(dir.File("data.bin"), &error);
  ASSERT_NE(reader, nullptr);
  char buffer[16];
  size_t got = 0;
  EXPECT_TRUE(reader->Read(buffer, sizeof buffer, &got, &error));
  EXPECT_EQ(std::string(buffer, got), "0123");
  EXPECT_FALSE(reader->Read(buffer, 1, nullptr, &error));
  EXPECT_EQ(error, FileError::kEndOfFile);
  faults->FailReads();
  EXPECT_FALSE(reader->Read(buffer, 1, &got, &error));

  // Files opened without the platform's layer, or after the hook is removed, are plain.
  faults->Clear();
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
  dir.Write("sorcom.ini", "[Sorvello 1]\nReverb Preset=2\n");
  faults->DiskFullAfter(0);
  EXPECT_FALSE(app.settings().WriteReverbPreset("Sorvello 1", 5));
  EXPECT_EQ(app.settings().ReadReverbPreset("Sorvello 1"), 2);
  EXPECT_EQ(dir.Read("sorcom.ini"), "[Sorvello 1]\nReverb Preset=2\n");
  faults->Clear();
  EXPECT_TRUE(app.settings().WriteReverbPreset("Sorvello 1", 5));
  EXPECT_EQ(app.settings().ReadReverbPreset("Sorvello 1"), 5);
}

}  // namespace
}  // namespace sorcom
