// SORCOMLOADSAMPLEFILE through the C interface: a bad synth index is a failure, never 0.
#include <gtest/gtest.h>

#include "sorcom/sorcom.h"

namespace {

TEST(SampleLoadExports, ABadSynthIndexIsReported) {
  uint32_t samples = 7;
  EXPECT_EQ(SORCOMLOADSAMPLEFILE(-1, "x.wav", 60, 0, 0, 10, &samples, nullptr),
            SORCOM_ERR_BAD_SYNTH);
  EXPECT_EQ(SORCOMLOADSAMPLEFILE(4, "x.wav", 60, 0, 0, 10, &samples, nullptr),
            SORCOM_ERR_BAD_SYNTH);
  EXPECT_EQ(samples, 7u);
}

}  // namespace
