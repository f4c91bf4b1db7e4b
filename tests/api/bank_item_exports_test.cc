// The bank-item and synth-side item exports through the C interface: on a fresh copy of
// the shared object, an editor's round of the scratch bank (insert, list, read, delete,
// undo, reset) and of the synth (store single items, insert into and delete from the
// synth bank, queries), with the bad indexes and null pointers each kind of export
// answers; and, on the library instance of this process, how the exports treat another
// client's busy flag.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "api/export_guard.h"
#include "api/test_hooks.h"
#include "bank/alias_record.h"
#include "bank/item_record.h"
#include "frame/app.h"
#include "platform/task_lock.h"
#include "sorcom/emulator.h"
#include "sorcom/host.h"
#include "sorcom/sorcom.h"
#include "support/busy_holder.h"
#include "support/fresh_library.h"
#include "support/item_records.h"
#include "support/temp_dir.h"

namespace sorcom {
namespace {

using testing::FreshLibrary;
using testing::ItemRecord;
using testing::KeymapPlaying;

#define SORCOM_FN(name) SORCOM_FRESH_FN(lib, name)

TEST(BankItemExports, ScratchBankEditingRound) {
  if (FreshLibrary::LoadedElsewhere()) GTEST_SKIP() << "the shared object is loaded elsewhere";
  testing::TempDir dir;
  FreshLibrary lib(dir.path());
  ASSERT_TRUE(lib.loaded()) << dlerror();
  SORCOM_FN(SORCOMINSERTPROGRAMINSCRATCHBANK);
  SORCOM_FN(SORCOMINSERTKEYMAPINSCRATCHBANK);
  SORCOM_FN(SORCOMINSERTALIASINSCRATCHBANK);
  SORCOM_FN(SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK);
  SORCOM_FN(SORCOMGETPROGRAMNAMESANDIDSINSCRATCHBANK);
  SORCOM_FN(SORCOMGETSIZEOFPROGRAMINSCRATCHBANK);
  SORCOM_FN(SORCOMGETPROGRAMINSCRATCHBANK);
  SORCOM_FN(SORCOMDELETEPROGRAMINSCRATCHBANK);
  SORCOM_FN(SORCOMISSCRATCHBANKDIRTY);
  SORCOM_FN(SORCOMUNDOACTIONWASPERFORMEDONSCRATCHBANK);
  SORCOM_FN(SORCOMRESETSCRATCHBANK);
  SORCOM_FN(SORCOMGETSAMPLEUSAGECOUNTINSCRATCHBANK);
  SORCOM_FN(SORCOMISSAMPLEANALIASINSCRATCHBANK);
  SORCOM_FN(SORCOMFINDUNUSEDKEYMAPSLOTINSCRATCHBANK);

  const auto p3 = ItemRecord(kItemKindProgram, 3, 30, 1, "Three");
  const auto p7 = ItemRecord(kItemKindProgram, 7, 10, 2, "Seven");
  EXPECT_EQ(SORCOMINSERTPROGRAMINSCRATCHBANK(0, p7.data(), 7), SORCOM_OK);
  EXPECT_EQ(SORCOMINSERTPROGRAMINSCRATCHBANK(0, p3.data(), 3), SORCOM_OK);
  EXPECT_EQ(SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(0), 2);
  // 18 bytes per program, then bytes the list must not touch.
  std::vector<uint8_t> names(2 * 18 + 8, 0xCC);
  EXPECT_EQ(SORCOMGETPROGRAMNAMESANDIDSINSCRATCHBANK(0, names.data()), 2);
  EXPECT_EQ(names[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&names[2])), "Three");
  EXPECT_EQ(names[18], 7);
  EXPECT_EQ(std::vector<uint8_t>(names.begin() + 36, names.end()), std::vector<uint8_t>(8, 0xCC));
  EXPECT_EQ(SORCOMGETPROGRAMNAMESANDIDSINSCRATCHBANK(0, nullptr), 0);

  EXPECT_EQ(SORCOMGETSIZEOFPROGRAMINSCRATCHBANK(0, 3), 52);
  std::vector<uint8_t> copy(52);
  EXPECT_EQ(SORCOMGETPROGRAMINSCRATCHBANK(0, copy.data(), 3), 1);
  EXPECT_EQ(copy, p3);
  EXPECT_EQ(SORCOMGETPROGRAMINSCRATCHBANK(0, nullptr, 3), 0);
  EXPECT_EQ(SORCOMGETPROGRAMINSCRATCHBANK(0, copy.data(), 4), 0);

  // Alias and usage: keymap 130 plays 700, an alias of 650.
  const auto keymap = KeymapPlaying(130, {700, 650});
  const auto alias = MakeAliasRecord(700, 650);
  EXPECT_EQ(SORCOMINSERTKEYMAPINSCRATCHBANK(0, keymap.data(), 130), SORCOM_OK);
  EXPECT_EQ(SORCOMINSERTALIASINSCRATCHBANK(0, alias.data()), SORCOM_OK);
  EXPECT_EQ(SORCOMGETSAMPLEUSAGECOUNTINSCRATCHBANK(0, 650), 2);
  int16_t target = -7;
  EXPECT_EQ(SORCOMISSAMPLEANALIASINSCRATCHBANK(0, 650, &target), 0);
  EXPECT_EQ(target, -7);
  EXPECT_EQ(SORCOMISSAMPLEANALIASINSCRATCHBANK(0, 700, &target), 1);
  EXPECT_EQ(target, 650);
  EXPECT_EQ(SORCOMISSAMPLEANALIASINSCRATCHBANK(0, 700, nullptr), 1);
  int16_t slot = -7;
  EXPECT_EQ(SORCOMFINDUNUSEDKEYMAPSLOTINSCRATCHBANK(0, 130, &slot), SORCOM_OK);
  EXPECT_EQ(slot, 131);
  EXPECT_EQ(SORCOMFINDUNUSEDKEYMAPSLOTINSCRATCHBANK(0, 130, nullptr), SORCOM_ERR_NULL_BUFFER);

  // Four edits, a delete and an undo: 3 left, dirty; a reset makes it clean and empty.
  EXPECT_EQ(SORCOMDELETEPROGRAMINSCRATCHBANK(0, 7), SORCOM_OK);
  SORCOMUNDOACTIONWASPERFORMEDONSCRATCHBANK(0);
  EXPECT_EQ(SORCOMISSCRATCHBANKDIRTY(0), 1);
  SORCOMRESETSCRATCHBANK(1);  // only scratch bank 0 exists
  EXPECT_EQ(SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(0), 1);
  SORCOMRESETSCRATCHBANK(0);
  EXPECT_EQ(SORCOMISSCRATCHBANKDIRTY(0), 0);
  EXPECT_EQ(SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(0), 0);

  // Bad scratch bank indexes.
  for (int16_t bad : {int16_t{1}, int16_t{-1}}) {
    EXPECT_EQ(SORCOMINSERTPROGRAMINSCRATCHBANK(bad, p3.data(), 3), SORCOM_ERR_BAD_SCRATCH_BANK);
    EXPECT_EQ(SORCOMDELETEPROGRAMINSCRATCHBANK(bad, 3), SORCOM_ERR_BAD_SCRATCH_BANK);
    EXPECT_EQ(SORCOMFINDUNUSEDKEYMAPSLOTINSCRATCHBANK(bad, 130, &slot),
              SORCOM_ERR_BAD_SCRATCH_BANK);
    EXPECT_EQ(SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(bad), 0);
    EXPECT_EQ(SORCOMISSAMPLEANALIASINSCRATCHBANK(bad, 700, &target), 0);
  }
  EXPECT_EQ(SORCOMINSERTPROGRAMINSCRATCHBANK(0, nullptr, 3), SORCOM_ERR_NULL_BUFFER);
}

TEST(BankItemExports, SynthItemsRound) {
  if (FreshLibrary::LoadedElsewhere()) GTEST_SKIP() << "the shared object is loaded elsewhere";
  testing::TempDir dir;
  FreshLibrary lib(dir.path());
  ASSERT_TRUE(lib.loaded()) << dlerror();
  SORCOM_FN(SORCOMGETSORVELLOSYNTHCOUNT);
  SORCOM_FN(SorcomEmuPutItem);
  SORCOM_FN(SorcomEmuGetViolationCount);
  SORCOM_FN(SORCOMSETPROGRAMINSYNTH);
  SORCOM_FN(SORCOMGETSIZEOFPROGRAMINSYNTH);
  SORCOM_FN(SORCOMGETPROGRAMFROMSYNTH);
  SORCOM_FN(SORCOMGETSIZEOFPROGRAMINSYNTHBANK);
  SORCOM_FN(SORCOMGETPROGRAMINSYNTHBANK);
  SORCOM_FN(SORCOMGETSAMPLENAME);
  SORCOM_FN(SORCOMGETLISTOFSAMPLES);
  SORCOM_FN(SORCOMINSERTSAMPLEHDRINSYNTHBANK);
  SORCOM_FN(SORCOMINSERTALIASINSYNTHBANK);
  SORCOM_FN(SORCOMGETNUMBEROFSAMPLESINSYNTH);
  SORCOM_FN(SORCOMGETSAMPLENAMESANDIDSINSYNTH);
  SORCOM_FN(SORCOMDELETESAMPLEHDRINSYNTHBANK);
  SORCOM_FN(SORCOMISSYNTHBANKDIRTY);
  SORCOM_FN(SORCOMUNDOACTIONWASPERFORMED);
  SORCOM_FN(SORCOMISPROGRAMDIRTY);
  SORCOM_FN(SORCOMISSAMPLEDIRTY);
  SORCOM_FN(SORCOMISSAMPLEEXTERNALINSYNTH);
  SORCOM_FN(SORCOMFINDUNUSEDSAMPLESLOTINSYNTHBANK);
  ASSERT_EQ(SORCOMGETSORVELLOSYNTHCOUNT(), 1);

  // A single program stored in the synth and read back from the synth bank.
  const auto program = ItemRecord(kItemKindProgram, 20, 56, 5, "Lead");
  EXPECT_EQ(SORCOMSETPROGRAMINSYNTH(0, program.data(), 20, static_cast<int16_t>(program.size())),
            SORCOM_OK);
  EXPECT_EQ(SORCOMGETSIZEOFPROGRAMINSYNTH(0, 20), 78);
  EXPECT_EQ(SORCOMGETSIZEOFPROGRAMINSYNTHBANK(0, 20), 78);
  std::vector<uint8_t> copy(78);
  EXPECT_EQ(SORCOMGETPROGRAMFROMSYNTH(0, copy.data(), 20), SORCOM_OK);
  EXPECT_EQ(copy, program);
  EXPECT_EQ(SORCOMGETPROGRAMINSYNTHBANK(0, copy.data(), 20), 1);
  EXPECT_EQ(SORCOMGETPROGRAMFROMSYNTH(0, nullptr, 21), SORCOM_ERR_NULL_BUFFER);
  EXPECT_EQ(SORCOMGETPROGRAMFROMSYNTH(0, copy.data(), 21), SORCOM_ERR_NO_PROGRAM);
  EXPECT_EQ(SORCOMGETLISTOFSAMPLES(0, 20, copy.data()), 0);
  EXPECT_EQ(copy, program);  // nothing written
  EXPECT_EQ(SORCOMISSYNTHBANKDIRTY(0), 1);
  SORCOMUNDOACTIONWASPERFORMED(0);
  EXPECT_EQ(SORCOMISSYNTHBANKDIRTY(0), 0);

  // A sample header and an alias of it in the synth bank; the names list sees both.
  const auto header = ItemRecord(kItemKindSampleHeader, 400, 24, 1, "Strings");
  const auto alias_header = ItemRecord(kItemKindSampleHeader, 401, 24, 1, "Strings too");
  const auto alias = MakeAliasRecord(401, 400);
  EXPECT_EQ(SORCOMINSERTSAMPLEHDRINSYNTHBANK(0, header.data(), 400), SORCOM_OK);
  EXPECT_EQ(SORCOMINSERTSAMPLEHDRINSYNTHBANK(0, alias_header.data(), 401), SORCOM_OK);
  EXPECT_EQ(SORCOMINSERTALIASINSYNTHBANK(0, alias.data()), SORCOM_OK);
  EXPECT_EQ(SORCOMINSERTALIASINSYNTHBANK(0, nullptr), SORCOM_ERR_NULL_BUFFER);
  const int16_t count = SORCOMGETNUMBEROFSAMPLESINSYNTH(0);
  EXPECT_GE(count, 2);
  std::vector<uint8_t> names(18 * static_cast<size_t>(count));
  EXPECT_EQ(SORCOMGETSAMPLENAMESANDIDSINSYNTH(0, names.data()), count);
  char name[17];
  std::memset(name, 'x', sizeof name);
  SORCOMGETSAMPLENAME(0, 400, name);
  EXPECT_STREQ(name, "Strings");
  int16_t slot = -7;
  EXPECT_EQ(SORCOMFINDUNUSEDSAMPLESLOTINSYNTHBANK(0, 400, &slot), SORCOM_OK);
  EXPECT_NE(slot, 400);
  EXPECT_NE(slot, 401);

  // The alias header goes (it is an alias nobody plays); the target, built in as far as
  // the bank knows (no sample record), stays.
  EXPECT_EQ(SORCOMDELETESAMPLEHDRINSYNTHBANK(0, 401), SORCOM_OK);
  EXPECT_EQ(SORCOMDELETESAMPLEHDRINSYNTHBANK(0, 400), SORCOM_OK);
  EXPECT_EQ(SORCOMGETNUMBEROFSAMPLESINSYNTH(0), count - 1);
  EXPECT_EQ(SORCOMISSAMPLEEXTERNALINSYNTH(0, 400), 0);

  // Item dirty masks: set for every program and for sample headers below the limit.
  EXPECT_EQ(SORCOMISPROGRAMDIRTY(0, 511), 1);
  EXPECT_EQ(SORCOMISSAMPLEDIRTY(0, 511), 1);
  EXPECT_EQ(SORCOMISSAMPLEDIRTY(0, 512), 0);
  EXPECT_EQ(SORCOMISPROGRAMDIRTY(0, 512), 0);
  EXPECT_EQ(SORCOMISPROGRAMDIRTY(0, -1), 0);

  // Bad synth indexes.
  for (int16_t bad : {int16_t{1}, int16_t{-1}}) {
    EXPECT_EQ(SORCOMSETPROGRAMINSYNTH(bad, program.data(), 20, 78), SORCOM_ERR_BAD_SYNTH);
    EXPECT_EQ(SORCOMGETPROGRAMFROMSYNTH(bad, copy.data(), 20), SORCOM_ERR_BAD_SYNTH);
    EXPECT_EQ(SORCOMINSERTSAMPLEHDRINSYNTHBANK(bad, header.data(), 400), SORCOM_ERR_BAD_SYNTH);
    EXPECT_EQ(SORCOMDELETESAMPLEHDRINSYNTHBANK(bad, 400), SORCOM_ERR_BAD_SYNTH);
    EXPECT_EQ(SORCOMFINDUNUSEDSAMPLESLOTINSYNTHBANK(bad, 400, &slot), SORCOM_ERR_BAD_SYNTH);
    EXPECT_EQ(SORCOMGETSIZEOFPROGRAMINSYNTH(bad, 20), 0);
    EXPECT_EQ(SORCOMGETNUMBEROFSAMPLESINSYNTH(bad), 0);
    EXPECT_EQ(SORCOMISSYNTHBANKDIRTY(bad), 0);
    EXPECT_EQ(SORCOMISPROGRAMDIRTY(bad, 1), 0);
    EXPECT_EQ(SORCOMISSAMPLEEXTERNALINSYNTH(bad, 400), 0);
  }
  EXPECT_EQ(SORCOMGETLISTOFSAMPLES(1, 20, copy.data()), 0);
  EXPECT_EQ(SorcomEmuGetViolationCount(0), 0);
}

// --- The busy flag, on the library instance of this process.

class BankItemsBusyFlagTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_GE(SORCOMGETSORVELLOSYNTHCOUNT(), 1); }
  int16_t Busy() {
    TaskGuard guard(app.lock());
    return app.m_bBusy;
  }
  CSorcomApp& app = LibraryInstance();
};

TEST_F(BankItemsBusyFlagTest, SynthBankCountsAndNamesGiveUpAndInsertsWait) {
  const auto header = ItemRecord(kItemKindSampleHeader, 420, 24);
  ASSERT_EQ(SORCOMINSERTSAMPLEHDRINSYNTHBANK(0, header.data(), 420), SORCOM_OK);
  const int16_t count = SORCOMGETNUMBEROFSAMPLESINSYNTH(0);
  ASSERT_GE(count, 1);
  std::vector<uint8_t> names(18 * static_cast<size_t>(count) + 18, 0xCC);
  {
    testing::BusyHolder other(app, 5000);
    EXPECT_EQ(SORCOMGETNUMBEROFSAMPLESINSYNTH(0), 0);
    EXPECT_EQ(SORCOMGETSAMPLENAMESANDIDSINSYNTH(0, names.data()), 0);
    EXPECT_EQ(names[0], 0xCC);
    EXPECT_EQ(SORCOMGETSIZEOFSAMPLEHDRINSYNTHBANK(0, 420), 46);  // ignores the flag
    EXPECT_FALSE(other.done());                                  // none of them waited
  }
  EXPECT_EQ(SORCOMGETNUMBEROFSAMPLESINSYNTH(0), count);

  struct Case {
    const char* what;
    std::function<int16_t()> call;
  } waiting[] = {
      {"INSERTSAMPLEHDRINSYNTHBANK",
       [&] { return SORCOMINSERTSAMPLEHDRINSYNTHBANK(0, header.data(), 420); }},
      {"INSERTALIASINSYNTHBANK",
       [] {
         const auto alias = MakeAliasRecord(421, 420);
         return SORCOMINSERTALIASINSYNTHBANK(0, alias.data());
       }},
      {"DELETESAMPLEINSYNTHBANK", [] { return SORCOMDELETESAMPLEINSYNTHBANK(0, 420); }},
  };
  for (const auto& c : waiting) {
    SCOPED_TRACE(c.what);
    testing::BusyHolder other(app, 150);
    EXPECT_EQ(c.call(), SORCOM_OK);
    EXPECT_TRUE(other.done());  // it went ahead only once the other operation let go
  }
  EXPECT_EQ(Busy(), 0);
  {
    // The single-item exports ignore the flag.
    testing::BusyHolder other(app, 5000);
    EXPECT_EQ(SORCOMSETSAMPLEHDRINSYNTH(0, header.data(), 420, 46), SORCOM_OK);
    EXPECT_EQ(SORCOMDELETEPROGRAMINSYNTHBANK(0, 500), SORCOM_OK);
    EXPECT_FALSE(other.done());
  }
}

}  // namespace
}  // namespace sorcom
