// Typed access to sorcom.ini: defaults, clamping, where each key lives, and the
// diagnostics file.
#include "frame/settings.h"

#include <gtest/gtest.h>

#include "support/frame_fixture.h"

namespace sorcom {
namespace {

using testing::FrameFixture;

// The tests read and write settings through the app's Settings object and compare them with the
// text of sorcom.ini in the fixture's directory. Some write the file first and check the typed
// reads; others call the writers and look for sections and keys in the raw text. A key that is
// absent yields its default, which this first test pins down for a fixture that has written no
// file.
TEST(Settings, MissingFileGivesEveryDefault) {
  FrameFixture f;
  Settings s = f.app->settings();
  EXPECT_EQ(s.ReadReboot(), 0);
  EXPECT_EQ(s.ReadLastBankLoaded("Sorvello 1"), "");
  EXPECT_EQ(s.ReadMasterVolume("Sorvello 1"), 127);
  EXPECT_EQ(s.ReadReverbPreset("Sorvello 1"), 1);
  EXPECT_EQ(s.ReadChorusPreset("Sorvello 1"), 1);
  EXPECT_EQ(s.ReadDaughterReverbPreset("Sorvello 1"), 1);
  EXPECT_EQ(s.ReadDaughterChorusPreset("Sorvello 1"), 1);
  EXPECT_EQ(s.ReadQuickLoad("Sorvello 1"), 1);
  // The default bank is built from the directory the caller passes in.
  EXPECT_EQ(s.ReadQuickLoadBank("Sorvello 1", "/opt/sorcom"), "/opt/sorcom/rom.sbf");
  EXPECT_EQ(s.ReadPatchDelay(), 0);
  EXPECT_EQ(s.ReadSampleDelay(), 0);
  EXPECT_EQ(s.ReadSorcom32Dirty("Sorvello 1"), 0);
  EXPECT_EQ(s.ReadTimeout("DMQ Pro Main Synth Out 1"), 2000);
  EXPECT_EQ(s.ReadDiagnostics(), 0);
  EXPECT_EQ(s.ReadIgnoreDriver("DMQ Pro Main Synth Out 1"), 0);
  // The flag picks between two defaults, 244 and 246; it matters only while the key is absent.
  EXPECT_EQ(s.ReadSmpHdrAmpAdjust(true), 244);
  EXPECT_EQ(s.ReadSmpHdrAmpAdjust(false), 246);
}

TEST(Settings, MasterVolumeIsClampedToTheMidiRange) {
  struct Case {
    const char* stored;
    // 300 must give 127: cut to a byte before clamping it would become 300 - 256 = 44.
    int read;
  } cases[] = {{"200", 127}, {"300", 127}, {"-5", 0}, {"64", 64}, {"0", 0}};
  for (const auto& c : cases) {
    // A new fixture for each case gives each stored value its own settings file.
    FrameFixture f;
    f.dir.Write("sorcom.ini", std::string("[Sorvello 1]\nMaster Volume=") + c.stored + "\n");
    EXPECT_EQ(f.app->settings().ReadMasterVolume("Sorvello 1"), c.read) << c.stored;
  }
}

TEST(Settings, KeysLandInTheirSections) {
  FrameFixture f;
  Settings s = f.app->settings();
  EXPECT_TRUE(s.WriteReverbPreset("Sorvello 1", 4));
  EXPECT_TRUE(s.WriteDaughterFxPreset("Sorvello 1", 9));
  EXPECT_TRUE(s.WriteLastBankLoaded("Sorvello 1", "/banks/a.sbf"));
  // Both dirty flags use the key "Sorvello 1 Dirty" and differ only by section, [Sorcom] or
  // [Sorcom32]. Writing 1 to one and 0 to the other lets the text searches below tell them apart.
  EXPECT_TRUE(s.WriteSorcomDirty("Sorvello 1", "1"));
  EXPECT_TRUE(s.WriteSorcom32DirtyCleared("Sorvello 1"));
  f.dir.Write("other.txt", "");
  const std::string ini = f.dir.Read("sorcom.ini");
  EXPECT_NE(ini.find("[Sorvello 1]"), std::string::npos);
  EXPECT_NE(ini.find("Reverb Preset=4"), std::string::npos);
  EXPECT_NE(ini.find("Daughterboard FX Preset=9"), std::string::npos);
  EXPECT_NE(ini.find("[Sorcom]"), std::string::npos);
  EXPECT_NE(ini.find("Sorvello 1 Dirty=1"), std::string::npos);
  EXPECT_NE(ini.find("[Sorcom32]"), std::string::npos);
  EXPECT_NE(ini.find("Sorvello 1 Dirty=0"), std::string::npos);
  EXPECT_EQ(s.ReadReverbPreset("SORVELLO 1"), 4);  // names without regard to case
  EXPECT_EQ(s.ReadLastBankLoaded("Sorvello 1"), "/banks/a.sbf");
  EXPECT_TRUE(s.DeleteLastBankLoaded("Sorvello 1"));
  EXPECT_EQ(s.ReadLastBankLoaded("Sorvello 1"), "");
  // The key itself must be gone from the file; the empty string read above would not show that, as
  // it is also the default.
  EXPECT_EQ(f.dir.Read("sorcom.ini").find("Last Bank Loaded"), std::string::npos);
}

TEST(Settings, DelaysTimeoutsAndIgnoreListAreRead) {
  FrameFixture f;
  f.dir.Write("sorcom.ini",
              "[Sorcom]\nPatch Delay=50\nSample Delay=7\n"
              "[Timeouts]\nDMQ Pro Main Synth Out 2=300\n"
              "[Ignore Drivers]\nDMQ Pro Main Synth Out 1=1\n"
              "[Preferences]\nDiagnostics=1\n[Flags]\nReboot=1\n"
              "[Defaults]\nSmpHdrAmpAdjust=500\n");
  Settings s = f.app->settings();
  EXPECT_EQ(s.ReadPatchDelay(), 50);
  EXPECT_EQ(s.ReadSampleDelay(), 7);
  EXPECT_EQ(s.ReadTimeout("DMQ Pro Main Synth Out 2"), 300);
  // Timeouts are kept by device name, so the entry for Out 2 leaves Out 1 at its default of 2000.
  EXPECT_EQ(s.ReadTimeout("DMQ Pro Main Synth Out 1"), 2000);
  // The file spells the name with capitals; the lookup ignores case.
  EXPECT_EQ(s.ReadIgnoreDriver("dmq pro main synth out 1"), 1);
  EXPECT_EQ(s.ReadDiagnostics(), 1);
  EXPECT_EQ(s.ReadReboot(), 1);
  // The stored 500 replaces the default of 244 and is not limited to a byte.
  EXPECT_EQ(s.ReadSmpHdrAmpAdjust(true), 500);
  EXPECT_TRUE(s.WriteRebootCleared());
  EXPECT_EQ(s.ReadReboot(), 0);
}

TEST(Settings, DiagnosticsFileLivesInTheWindowsDirectory) {
  FrameFixture f;
  Settings s = f.app->settings();
  // The second argument becomes a key with the value TRUE in the diagnostics file.
  s.WriteDiagnosticsEntry("Synths Found", "Sorvello 1");
  EXPECT_NE(f.dir.Read("SORDIAGS.TXT").find("Sorvello 1=TRUE"), std::string::npos);
  s.DeleteDiagnosticsFile();
  EXPECT_EQ(f.dir.Read("SORDIAGS.TXT"), "");
  EXPECT_EQ(Settings::DirtyKey("Sorvello 2"), "Sorvello 2 Dirty");
}

}  // namespace
}  // namespace sorcom
