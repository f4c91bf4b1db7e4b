// The levels the synth cannot be asked for, kept as last set for every program of the
// user; a damaged file of them gives what it still holds.
#include "controls.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace sorcom_tool::core {
namespace {

TEST(CoreKeptControls, LevelsAreKeptAsLastSetPerSynthAndChannel) {
  sorcom::testing::TempDir dir;
  const KeptControls kept(dir.path());
  EXPECT_FALSE(kept.Read(0).reverb[0]);
  kept.KeepLevel(0, Effect::kReverb, kAllChannels, 64);
  kept.KeepLevel(0, Effect::kReverb, 2, 90);
  kept.KeepLevel(0, Effect::kChorus, 15, 10);
  kept.KeepLevel(1, Effect::kDaughterReverb, kAllChannels, 33);
  kept.KeepDaughterFx(1, 4);
  kept.KeepDaughterFx(1, 5);
  // Read as another program would: from the file.
  const KeptLevels zero = KeptControls(dir.path()).Read(0);
  for (size_t c = 0; c < 16; ++c) EXPECT_EQ(zero.reverb[c], c == 2 ? 90 : 64) << c;
  for (size_t c = 0; c < 16; ++c) EXPECT_EQ(zero.chorus[c].value_or(-1), c == 15 ? 10 : -1) << c;
  EXPECT_FALSE(zero.daughter_reverb);
  const KeptLevels one = KeptControls(dir.path()).Read(1);
  EXPECT_EQ(one.daughter_reverb, 33);
  EXPECT_EQ(one.daughter_fx, 5);
  EXPECT_FALSE(one.reverb[0]);
  EXPECT_FALSE(KeptControls("").Read(0).reverb[0]);
}

TEST(CoreKeptControls, ADamagedFileGivesWhatItStillHolds) {
  sorcom::testing::TempDir dir;
  const KeptControls kept(dir.path());
  std::ofstream(kept.File()) << "0.reverb.1 50\n"
                                "0.reverb.2 500\n"  // out of range
                                "0.reverb.03 60\n"  // not a channel as written
                                "0.reverb.17 60\n"  // no such channel
                                "0.chorus.4\n"      // no value
                                "garbage line here\n"
                                "0.db_fx -3\n"
                                "0.db_chorus 12 extra\n";
  const KeptLevels k = kept.Read(0);
  EXPECT_EQ(k.reverb[0], 50);
  EXPECT_FALSE(k.reverb[1]);
  EXPECT_FALSE(k.reverb[2]);
  EXPECT_FALSE(k.chorus[3]);
  EXPECT_FALSE(k.daughter_fx);
  EXPECT_EQ(k.daughter_chorus, 12);
  kept.KeepLevel(0, Effect::kChorus, 3, 7);
  EXPECT_EQ(kept.Read(0).chorus[3], 7);
  EXPECT_EQ(kept.Read(0).reverb[0], 50);
}

}  // namespace
}  // namespace sorcom_tool::core
