// The emulated synth through the host interface alone, on a fresh copy of the library:
// its protocol violations, and the check that fails a test after which a synth saw one.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sorcom/host.h"
#include "support/fresh_library.h"
#include "support/temp_dir.h"

namespace {

using sorcom::testing::FreshLibrary;

const std::vector<uint8_t> kUnknownCommand = {0xF0, 0x07, 0x21, 0x01, 0x09, 0xF7};

TEST(EmuHost, ViolationsAreCountedDescribedAndCleared) {
  if (FreshLibrary::LoadedElsewhere()) GTEST_SKIP() << "the shared object is loaded elsewhere";
  sorcom::testing::TempDir dir;
  auto lib = std::make_unique<FreshLibrary>(dir.path());
  ASSERT_TRUE(lib->loaded()) << dlerror();
  SORCOM_FRESH_FN(*lib, SorcomEmuReceive);
  SORCOM_FRESH_FN(*lib, SorcomEmuGetViolationCount);
  SORCOM_FRESH_FN(*lib, SorcomEmuGetViolations);
  SORCOM_FRESH_FN(*lib, SorcomEmuClearViolations);

  EXPECT_EQ(SorcomEmuGetViolationCount(0), 0);
  EXPECT_EQ(SorcomEmuGetViolationCount(1), -1);
  EXPECT_EQ(SorcomEmuReceive(0, SORCOM_VPORT_MAIN, kUnknownCommand.data(), kUnknownCommand.size()), 0);
  EXPECT_EQ(SorcomEmuReceive(0, SORCOM_VPORT_NONE, kUnknownCommand.data(), 6), -1);
  EXPECT_EQ(SorcomEmuReceive(1, SORCOM_VPORT_MAIN, kUnknownCommand.data(), 6), -1);
  EXPECT_EQ(SorcomEmuGetViolationCount(0), 1);
  const std::string expected = "unknown command 9\n";
  EXPECT_EQ(SorcomEmuGetViolations(0, nullptr, 0), expected.size());
  char small[8];
  EXPECT_EQ(SorcomEmuGetViolations(0, small, sizeof small), expected.size());
  EXPECT_STREQ(small, expected.substr(0, 7).c_str());
  EXPECT_EQ(SorcomEmuClearViolations(1), -1);
  EXPECT_EQ(SorcomEmuClearViolations(0), 0);
  EXPECT_EQ(SorcomEmuGetViolationCount(0), 0);

  // A violation left uncleared fails the test when the library is unloaded.
  SorcomEmuReceive(0, SORCOM_VPORT_MAIN, kUnknownCommand.data(), kUnknownCommand.size());
  EXPECT_NONFATAL_FAILURE(lib.reset(), "unknown command 9");
}

}  // namespace
