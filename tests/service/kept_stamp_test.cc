// The kept banks' stamp: every change a kept file would show changes it; reading a bank
// or copying it elsewhere leaves it as it was.
#include "service/kept_stamp.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "bank/bank.h"
#include "support/frame_fixture.h"
#include "support/item_records.h"

namespace sorcom::service {
namespace {

using sorcom::testing::FrameFixture;
using sorcom::testing::ItemRecord;
using sorcom::testing::SampleRecordOf;

CBank& Scratch(FrameFixture& f) { return *f.app->ScratchBank(0); }

TEST(KeptStamp, EveryChangeAKeptFileShowsChangesItAndReadsDoNot) {
  FrameFixture f;
  const auto keymap = ItemRecord(kItemKindKeymap, 130, 10, 1);
  const auto program = ItemRecord(kItemKindProgram, 20, 20, 2);
  const auto header = ItemRecord(kItemKindSampleHeader, 400, 24, 3);
  Scratch(f).PutKeymap(130, keymap.data(), keymap.size());
  Scratch(f).PutSampleHeader(400, header.data(), header.size());
  ASSERT_TRUE(Scratch(f).AppendSampleRecord(SampleRecordOf(400)));

  const struct {
    const char* what;
    std::function<void(CBank&)> change;
  } cases[] = {
      {"a program put", [&](CBank& b) { b.PutProgram(20, program.data(), program.size()); }},
      {"a keymap deleted", [](CBank& b) { b.DeleteKeymap(130); }},
      {"a header changed in place",
       [](CBank& b) { b.sample_headers().MutableBlockOf(400)[30] ^= 1; }},
      {"a sample record changed in place", [](CBank& b) { b.MutableSampleRecordAt(0)[0] ^= 1; }},
      {"an alias added", [](CBank& b) { b.AddAlias(401, 400); }},
      {"the bank emptied", [](CBank& b) { b.Clear(); }},
      {"its file named", [](CBank& b) { b.m_strFilePath = "/home/me/other.sbf"; }},
      {"its changes counted", [](CBank& b) { ++b.m_nChanges; }},
      {"its description", [](CBank& b) { b.m_strDescription = "strings"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const KeptStamp before = StampOf(*f.app);
    EXPECT_EQ(StampOf(*f.app), before) << "taking a stamp changes nothing";
    c.change(Scratch(f));
    EXPECT_NE(StampOf(*f.app), before);
  }

  // Reads, and a copy made of the bank, leave the stamp as it was.
  const auto again = ItemRecord(kItemKindKeymap, 131, 10, 4);
  Scratch(f).PutKeymap(131, again.data(), again.size());
  const KeptStamp before = StampOf(*f.app);
  (void)Scratch(f).keymaps().BlockOf(131);
  (void)Scratch(f).sample_records().BlockAt(0);
  CBank copy(Scratch(f).values());
  copy.CloneFrom(Scratch(f));
  EXPECT_EQ(StampOf(*f.app), before);
}

}  // namespace
}  // namespace sorcom::service
