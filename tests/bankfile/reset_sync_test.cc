// Reset, opening a bank file into a synth, the refresh of the synth bank and the dirty
// sync, against an emulated synth: the messages that reached it, its RAM afterwards, the
// synth bank, sorcom.ini and the notifications.
#include "bankfile/reset_sync.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "bank/item_record.h"
#include "bankfile/bank_file.h"
#include "base/coding.h"
#include "sample/sample_fixture.h"

namespace sorcom {
namespace {

using testing::Item;
using testing::PutRecord;
using testing::SampleFixture;
using wavtest::Bytes;

class ResetSyncTest : public SampleFixture {
 protected:
  // Writes a bank file holding the given records.
  void WriteBank(const std::string& path, const std::vector<Bytes>& records) {
    CBank bank(&app->values);
    for (const Bytes& r : records) {
      const uint16_t n = DecodeFixed16(r.data() + 2);
      SlotTable& t = r[0] == 1   ? bank.keymaps()
                     : r[0] == 2 ? bank.sample_headers()
                                 : bank.programs();
      ASSERT_TRUE(t.StoreCopy(n, r.data(), r.size()));
    }
    ASSERT_TRUE(WriteBankFile(path.c_str(), 0, bank, nullptr));
  }
  std::string Key(const char* suffix) { return std::string(synth(0).name()) + suffix; }
  void FillRam() {
    for (const Bytes& r :
         {Item(3, 3, 40, 1, "p"), Item(1, 140, 30, 2, "k"), Item(2, 400, 24, 3, "s")}) {
      emu(emu_id).PutRamItem(r);
    }
    ASSERT_EQ(emu(emu_id).RamItemCount(), 3u);
  }
  const Bytes rom_program = Item(3, 0, 40, 9, "rom program");
};

TEST_F(ResetSyncTest, ResetClearsTheRamAndLoadsTheDefaultBank) {
  WriteBank(dir.File("ROM.SBF"), {rom_program});
  FillRam();
  // Zeroed first, so the full mask checked below can only come from the reset.
  synth(0).m_programDirtyMasks.fill(0);
  {
    TaskGuard guard(app->lock());
    ResetSynthExport(synth(0));
  }
  // The default bank is read into the synth bank and not sent: RAM stays empty while the synth
  // bank holds the one program of ROM.SBF.
  EXPECT_EQ(emu(emu_id).RamItemCount(), 0u);
  const auto log = emu(emu_id).Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1].bytes, (Bytes{0xF0, 0x07, 0x21, 0x01, 0x0D, 0xF7}));  // after the version report
  EXPECT_EQ(synth(0).m_bank.NumPrograms(), 1);
  EXPECT_EQ(synth(0).m_bank.m_strFilePath, dir.File("ROM.SBF"));
  EXPECT_EQ(Ini(synth(0).name(), "Last Bank Loaded"), dir.File("ROM.SBF"));
  EXPECT_EQ(Ini("Sorcom", Key(" Dirty")), "1");
  EXPECT_EQ(synth(0).m_programDirtyMasks[100], 0xFFFFFFFFu);
  EXPECT_EQ(StatusTexts().front(), "Resetting " + std::string(synth(0).name()) + "...");
  EXPECT_EQ(Progress().front(), 0);
  EXPECT_EQ(Progress().back(), 100);
  EXPECT_FALSE(app->m_bBusy);
}

TEST_F(ResetSyncTest, AnOldSynthIsClearedItemByItem) {
  emu(emu_id).set_version({0x00, 0x01, 0, 0, 0, 0});
  FillRam();
  {
    TaskGuard guard(app->lock());
    ResetSynth(synth(0));
  }
  EXPECT_EQ(emu(emu_id).RamItemCount(), 0u);
  size_t deletes = 0;
  for (const auto& m : emu(emu_id).Log())
    deletes += m.bytes.size() > 4 && (m.bytes[4] == 4 || m.bytes[4] == 7);
  EXPECT_EQ(deletes, 512u * 2 + 1024);
  EXPECT_EQ(Progress(), (std::vector<int>{0, 33, 67, 100}));
  // No ROM.SBF: the synth bank is empty and names the missing file.
  EXPECT_EQ(synth(0).m_bank.NumPrograms(), 0);
  EXPECT_EQ(synth(0).m_bank.m_strFilePath, dir.File("ROM.SBF"));
}

TEST_F(ResetSyncTest, OpeningABankFileChecksItBeforeTheReset) {
  // 62 is the length of the whole record, the 40 bytes asked for plus the 22 in front of them. The
  // slot serves as a marker: it must survive a refused file and be gone after a good one.
  synth(0).m_bank.programs().StoreCopy(8, Item(3, 8, 40, 4, "kept").data(), 62);
  FillRam();
  dir.Write("bad.sbf", "definitely not a bank file, but long enough to have a header ..........");
  struct Case {
    std::string path;
    int16_t result;
  };
  for (const Case& c : std::vector<Case>{{dir.File("none.sbf"), 116}, {dir.File("bad.sbf"), 117}}) {
    SCOPED_TRACE(c.path);
    // Cleared for each case, so an empty log afterwards shows that the refused open sent nothing,
    // not even the start of a reset.
    emu(emu_id).ClearLog();
    TaskGuard guard(app->lock());
    EXPECT_EQ(OpenBankFileIntoSynth(synth(0), c.path.c_str()), c.result);
    EXPECT_TRUE(emu(emu_id).Log().empty());
    EXPECT_EQ(emu(emu_id).RamItemCount(), 3u);
    EXPECT_TRUE(synth(0).m_bank.programs().IsOccupied(8));
  }
  const Bytes program = Item(3, 20, 40, 5, "new");
  WriteBank(dir.File("good.sbf"), {program});
  {
    TaskGuard guard(app->lock());
    EXPECT_EQ(OpenBankFileIntoSynth(synth(0), dir.File("good.sbf").c_str()), 0);
  }
  // The three items of FillRam are gone and only the file's program is there, so the reset ran
  // before the send.
  EXPECT_EQ(emu(emu_id).RamItems().size(), 1u);
  EXPECT_EQ(emu(emu_id).FindItem(3, 20), program);
  EXPECT_FALSE(synth(0).m_bank.programs().IsOccupied(8));
  EXPECT_EQ(Ini(synth(0).name(), "Last Bank Loaded"), dir.File("good.sbf"));
  EXPECT_EQ(Ini("Sorcom", Key(" Dirty")), "1");
  EXPECT_FALSE(app->m_bBusy);
}

// A bank file opened into the synth and halted half-way: the synth bank holds what the
// synth holds (what was sent, and where the send did not reach, the default bank's items,
// which the synth keeps in ROM), is changed (it is no longer the file's), and names no
// bank file.
TEST_F(ResetSyncTest, AHaltedOpenLeavesTheSynthBankEqualToTheSynthAndChanged) {
  const Bytes rom = Item(3, 13, 40, 7, "rom 13");
  WriteBank(dir.File("ROM.SBF"), {rom});
  emu(emu_id).PutRomItem(rom);
  std::vector<Bytes> programs;
  for (uint16_t p = 10; p < 14; ++p) programs.push_back(Item(3, p, 40, 5, "prog"));
  WriteBank(dir.File("mybank.sbf"), programs);
  int puts = 0;
  synth(0).m_exchangeObserver = [&](const CSynth::Exchange& x) {
    // The second program's put: the halt is seen once its slot is done.
    if (x.length > 40 && ++puts == 2) app->m_bHalt = 1;
  };
  {
    TaskGuard guard(app->lock());
    EXPECT_EQ(OpenBankFileIntoSynth(synth(0), dir.File("mybank.sbf").c_str()), 0);
  }
  synth(0).m_exchangeObserver = nullptr;
  app->m_bHalt = 0;
  const size_t sent = emu(emu_id).RamItems().size();
  EXPECT_GE(sent, 1u);
  EXPECT_LT(sent, programs.size());
  for (uint16_t p = 10; p < 14; ++p) {
    SCOPED_TRACE(p);
    const std::optional<Bytes> held = emu(emu_id).FindItem(3, p);
    ASSERT_EQ(synth(0).m_bank.programs().IsOccupied(p), held.has_value());
    if (held) {
      EXPECT_EQ(synth(0).m_bank.programs().CopyOf(p), *held);
    }
  }
  EXPECT_GT(synth(0).m_nSynthChanges, 0) << "the half-sent bank counts as saved";
  EXPECT_EQ(synth(0).m_bank.m_strFilePath, "");
  EXPECT_EQ(Ini(synth(0).name(), "Last Bank Loaded"), "");
}

TEST_F(ResetSyncTest, QuickLoadReadsTheBankFileAndChecksItAgainstTheSynth) {
  const Bytes in_both = Item(3, 1, 40, 1, "both");
  const Bytes only_file = Item(3, 2, 40, 2, "file only");
  WriteBank(dir.File("rom.sbf"), {in_both, only_file});
  emu(emu_id).PutRamItem(in_both);
  // The sync takes its flag from section Sorcom32, whereas the reset tests find the synth's own
  // flag under Sorcom. No bank is named here, and rom.sbf is still the file read.
  WriteIni("[Sorcom32]\n" + Key(" Dirty") + "=1\n");
  {
    TaskGuard guard(app->lock());
    EXPECT_EQ(SyncSynthBankData(synth(0)), 1);
  }
  EXPECT_EQ(Ini("Sorcom32", Key(" Dirty")), "0");
  EXPECT_TRUE(synth(0).m_bank.programs().IsOccupied(1));
  // The file alone would have filled slot 2; the check against the synth empties it again.
  EXPECT_FALSE(synth(0).m_bank.programs().IsOccupied(2));  // the synth has no program 2
  EXPECT_EQ(synth(0).m_bank.m_strFilePath, dir.File("rom.sbf"));
  // The first guard ended with its block; this one is held to the end of the test.
  TaskGuard guard(app->lock());
  EXPECT_EQ(SyncSynthBankData(synth(0)), 0);  // nothing announced any more
}

TEST_F(ResetSyncTest, SyncWhileBusyDoesNothing) {
  WriteIni("[Sorcom32]\n" + Key(" Dirty") + "=1\n");
  TaskGuard guard(app->lock());
  app->m_bBusy = 1;
  EXPECT_EQ(SyncSynthBankData(synth(0)), 0);
  // The flag stays set, so the announced change is still there for a later sync once the app is no
  // longer busy.
  EXPECT_EQ(Ini("Sorcom32", Key(" Dirty")), "1");
  GetAllDatabaseInfo(synth(0));
  EXPECT_TRUE(emu(emu_id).Log().empty());
  app->m_bBusy = 0;
}

TEST_F(ResetSyncTest, QuickLoadOffOrAMissingFileDoesAFullRead) {
  const Bytes synth_program = Item(3, 4, 40, 1, "in synth");
  emu(emu_id).PutRamItem(synth_program);
  WriteBank(dir.File("other.sbf"), {Item(3, 9, 40, 2, "not read")});
  struct Case {
    std::string ini;
  };
  for (const Case& c :
       std::vector<Case>{{"[" + std::string(synth(0).name()) +
                          "]\nQuick Load=0\nQuick Load Bank=" + dir.File("other.sbf") + "\n"},
                         {"[" + std::string(synth(0).name()) +
                          "]\nQuick Load Bank=" + dir.File("missing.sbf") + "\n"}}) {
    SCOPED_TRACE(c.ini);
    WriteIni(c.ini);
    TaskGuard guard(app->lock());
    synth(0).m_bank.Clear();
    RefreshSynthBank(synth(0));
    EXPECT_TRUE(synth(0).m_bank.programs().IsOccupied(4));
    EXPECT_FALSE(synth(0).m_bank.programs().IsOccupied(9));
  }
}

// A library whose own directory cannot be found: the default bank is missing, and no file
// at the root is read.
TEST(ResetWithoutLibraryDirectory, TheDefaultBankIsMissing) {
  testing::TempDir dir;
  PosixPlatform platform(PosixPlatform::Options{dir.path(), std::string()});
  // Declared after the platform it refers to, so it is destroyed before it.
  CSorcomApp app(platform);
  app.InitInstance();
  // The devices present at the start are replaced by one synth with a main output and an input,
  // before FindSynths looks for them.
  platform.VirtualMidi().ClearDevices();
  const int id = platform.VirtualMidi().AddSynth();
  platform.VirtualMidi().AddOutput("DMQ Pro Main Synth Out 1", id, kVirtualPortMain, 0);
  platform.VirtualMidi().AddInput("DMQ Pro Main Synth In 1", id, 0);
  TaskGuard guard(app.lock());
  FindSynths(app);
  ASSERT_NE(app.Synth(0), nullptr);
  EXPECT_EQ(DefaultBankPath(app), "");
  // An item to lose: 0 programs afterwards shows that the synth bank is emptied even with no
  // default bank to load.
  testing::PutRecord(app.Synth(0)->m_bank, testing::Item(3, 1, 40, 1, "x"));
  ResetSynth(*app.Synth(0));
  EXPECT_EQ(app.Synth(0)->m_bank.NumPrograms(), 0);
  EXPECT_EQ(app.Synth(0)->m_bank.m_strFilePath, "");
}

}  // namespace
}  // namespace sorcom
