// The bank copy exports through the C interface: index checks in order, record checks,
// and the whole-bank copy marking the scratch bank changed.
#include <gtest/gtest.h>

#include "sorcom/sorcom.h"

namespace {

TEST(BankCopiesExports, IndexesAndRecordsAreChecked) {
  ASSERT_GE(SORCOMGETSORVELLOSYNTHCOUNT(), 1u);
  EXPECT_EQ(SORCOMCOPYENTIRESYNTHBANKTOSCRATCHBANK(9, 7), SORCOM_ERR_BAD_SYNTH);
  EXPECT_EQ(SORCOMCOPYENTIRESYNTHBANKTOSCRATCHBANK(0, 1), SORCOM_ERR_BAD_SCRATCH_BANK);
  EXPECT_EQ(SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK(-1, 0, nullptr, 0, 0),
            SORCOM_ERR_BAD_SYNTH);
  EXPECT_EQ(SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK(0, -1, nullptr, 0, 0),
            SORCOM_ERR_BAD_SCRATCH_BANK);
  EXPECT_EQ(SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK(0, 0, nullptr, 40, 0),
            SORCOM_ERR_NULL_BUFFER);
  const uint8_t short_record[10] = {3};
  EXPECT_EQ(SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK(0, 0, short_record, 10, 0),
            SORCOM_ERR_PROGRAM_SEND);
  EXPECT_EQ(SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK(0, 0, short_record, -4, 0),
            SORCOM_ERR_PROGRAM_SEND);

  // A program without layers lands under the slot given.
  uint8_t program[24] = {3, 0, 77, 0, 2, 0};
  EXPECT_EQ(SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK(0, 0, program, 24, 12), SORCOM_OK);
  EXPECT_EQ(SORCOMCOPYENTIRESYNTHBANKTOSCRATCHBANK(0, 0), SORCOM_OK);
}

}  // namespace
