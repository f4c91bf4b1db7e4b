// The banks kept beside a state file, on their own: what is kept comes back whole with
// its marks in a new library instance, a kept file its marks do not describe comes back
// as holding unsaved changes, a failed open goes back to the kept copy, keeping changes
// nothing of the library's own state, and the files are the user's alone.
#include "service/kept_banks_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "bank/bank.h"
#include "bankfile/bank_file.h"
#include "service/bank_fingerprint.h"
#include "support/frame_fixture.h"
#include "support/item_records.h"
#include "support/temp_dir.h"

namespace sorcom::service {
namespace {

using sorcom::testing::FrameFixture;
using sorcom::testing::ItemRecord;
using sorcom::testing::TempDir;

CBank& Scratch(FrameFixture& f) { return *f.app->ScratchBank(0); }

void PutKeymap(CBank& bank, uint16_t number, uint8_t seed) {
  const auto record = ItemRecord(kItemKindKeymap, number, 10, seed);
  bank.PutKeymap(number, record.data(), record.size());
}

// One keep of whatever changed.
bool Keep(KeptBankStore& store, FrameFixture& f) {
  auto pending = store.Collect(*f.app, true, 0);
  return pending == nullptr || store.Write(*f.app, *pending);
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

TEST(KeptBankStore, WhatIsKeptComesBackWithItsMarksAndTheLibraryKeepsItsOwnState) {
  TempDir state;
  uint64_t kept_content = 0;
  {
    FrameFixture f;
    KeptBankStore store(state.path());
    store.RestoreScratch(*f.app);
    PutKeymap(Scratch(f), 130, 1);
    PutKeymap(Scratch(f), 131, 2);
    Scratch(f).m_strFilePath = "/home/me/mine.sbf";
    Scratch(f).m_nChanges = 3;
    kept_content = BankFingerprint(Scratch(f));
    ASSERT_TRUE(Keep(store, f));
    // Keeping changed nothing of the library's own: its file and its marks stay.
    EXPECT_EQ(Scratch(f).m_strFilePath, "/home/me/mine.sbf");
    EXPECT_EQ(Scratch(f).m_nChanges, 3);
    // Nothing changed since: nothing to keep.
    EXPECT_EQ(store.Collect(*f.app, true, 0), nullptr);
    for (const std::string& file : {store.ScratchFile(), store.MarksFile()}) {
      EXPECT_EQ(ModeOf(file), 0600u) << file;
    }
  }
  FrameFixture next;
  KeptBankStore again(state.path());
  again.RestoreScratch(*next.app);
  EXPECT_EQ(BankFingerprint(Scratch(next)), kept_content);
  EXPECT_EQ(Scratch(next).m_strFilePath, "/home/me/mine.sbf");
  EXPECT_EQ(Scratch(next).m_nChanges, 3);
  EXPECT_EQ(again.Collect(*next.app, true, 0), nullptr) << "what came back is what is kept";
}

// A kill after the kept bank was replaced and before its marks were: the marks describe
// the bank before, so what comes back is taken as changed, never as saved.
TEST(KeptBankStore, AKeptBankItsMarksDoNotDescribeComesBackUnsaved) {
  TempDir state;
  struct Case {
    const char* what;
    int16_t changes;  // the marks kept with the old bank
  };
  for (const Case& c : {Case{"saved before", 0}, Case{"dirty before", 2}}) {
    SCOPED_TRACE(c.what);
    {
      FrameFixture f;
      KeptBankStore store(state.path());
      store.RestoreScratch(*f.app);
      Scratch(f).Clear();
      PutKeymap(Scratch(f), 130, 1);
      Scratch(f).m_nChanges = c.changes;
      ASSERT_TRUE(Keep(store, f));
      // The next keep got as far as its bank file.
      PutKeymap(Scratch(f), 132, 5);
      FileError cause = FileError::kNone;
      ASSERT_TRUE(WriteBankFile(store.ScratchFile().c_str(), 0, Scratch(f), &cause));
    }
    FrameFixture next;
    KeptBankStore again(state.path());
    again.RestoreScratch(*next.app);
    EXPECT_EQ(Scratch(next).NumKeymaps(), 2);
    EXPECT_GE(Scratch(next).m_nChanges, 1);
    EXPECT_EQ(Scratch(next).m_nChanges, c.changes > 0 ? c.changes : 1);
  }
}

TEST(KeptBankStore, AFailedOpenGoesBackToTheKeptCopy) {
  TempDir state;
  FrameFixture f;
  KeptBankStore store(state.path());
  store.RestoreScratch(*f.app);
  struct Case {
    const char* what;
    bool kept_first;
  };
  for (const Case& c : {Case{"nothing kept yet", false}, Case{"a bank kept", true}}) {
    SCOPED_TRACE(c.what);
    if (c.kept_first) {
      PutKeymap(Scratch(f), 140, 9);
      Scratch(f).m_strFilePath = "/home/me/kept.sbf";
      Scratch(f).m_nChanges = 1;
      ASSERT_TRUE(Keep(store, f));
    }
    const uint64_t before = BankFingerprint(Scratch(f));
    const std::string file = Scratch(f).m_strFilePath;
    // What a damaged file leaves: part of it, under its own name, unchanged.
    Scratch(f).Clear();
    PutKeymap(Scratch(f), 150, 3);
    Scratch(f).m_strFilePath = "/home/me/damaged.sbf";
    Scratch(f).m_nChanges = 0;
    store.RevertScratch(*f.app);
    EXPECT_EQ(BankFingerprint(Scratch(f)), before);
    EXPECT_EQ(Scratch(f).m_strFilePath, file);
    EXPECT_EQ(Scratch(f).m_nChanges, c.kept_first ? 1 : 0);
  }
}

}  // namespace
}  // namespace sorcom::service
