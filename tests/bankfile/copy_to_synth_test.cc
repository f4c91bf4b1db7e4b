// A whole scratch bank into a synth: reset, copy, send; the synth counts as changed and
// names the scratch bank's file as its last loaded bank, whatever the send answered.
#include "bankfile/copy_to_synth.h"

#include <gtest/gtest.h>

#include "bank/bank.h"
#include "sample/sample_fixture.h"
#include "support/bank_records.h"

namespace sorcom {
namespace {

using testing::HeaderRecord;
using testing::KeymapRecord;
using testing::ProgramRecord;

class CopyToSynthTest : public testing::SampleFixture {
 protected:
  int16_t Copy() {
    TaskGuard guard(app->lock());
    return CopyScratchBankToSynth(synth(0), *app->ScratchBank(0));
  }
};

TEST_F(CopyToSynthTest, TheSynthHoldsTheScratchBankAfterItsReset) {
  CBank& scratch = *app->ScratchBank(0);
  ASSERT_TRUE(scratch.sample_headers().Store(400, HeaderRecord(400, "h", 1)));
  ASSERT_TRUE(scratch.keymaps().Store(140, KeymapRecord(140, {400})));
  ASSERT_TRUE(scratch.programs().Store(3, ProgramRecord(3, {140})));
  scratch.m_strFilePath = "/banks/edit.sbf";
  scratch.m_nChanges = 4;
  emu(emu_id).PutRamItem(ProgramRecord(9, {}));  // gone after the reset

  ASSERT_EQ(Copy(), 0);
  EXPECT_FALSE(emu(emu_id).FindItem(3, 9).has_value());
  EXPECT_EQ(emu(emu_id).FindItem(3, 3), ProgramRecord(3, {140}));
  EXPECT_EQ(emu(emu_id).FindItem(1, 140), KeymapRecord(140, {400}));
  EXPECT_EQ(emu(emu_id).FindItem(2, 400), HeaderRecord(400, "h", 1));
  EXPECT_EQ(synth(0).m_bank.NumPrograms(), 1);
  EXPECT_EQ(synth(0).m_bank.m_strFilePath, "/banks/edit.sbf");
  EXPECT_EQ(synth(0).m_nSynthChanges, 1);
  EXPECT_EQ(Ini("Sorcom", "Sorvello 1 Dirty"), "1");
  EXPECT_EQ(Ini("Sorvello 1", "Last Bank Loaded"), "/banks/edit.sbf");
  EXPECT_EQ(scratch.m_nChanges, 4);  // the scratch bank itself is unchanged
  EXPECT_EQ(scratch.NumPrograms(), 1);

  emu(emu_id).RefusePuts(-1, 3);
  EXPECT_NE(Copy(), 0);  // the send's early end is reported ...
  EXPECT_EQ(Ini("Sorvello 1", "Last Bank Loaded"), "/banks/edit.sbf");  // ... and still recorded
  EXPECT_EQ(synth(0).m_nSynthChanges, 1);
}

}  // namespace
}  // namespace sorcom
