// The emulated synth through the host interface alone, on a fresh copy of the library:
// its protocol violations, and the check that fails a test after which a synth saw one;
// its faults, free memory and sample memory as the library's exports meet them.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "api/test_hooks.h"
#include "sorcom/emulator.h"
#include "sorcom/host.h"
#include "sorcom/sorcom.h"
#include "support/fresh_library.h"
#include "support/temp_dir.h"
#include "support/wav_fixtures.h"

namespace {

using sorcom::testing::FreshLibrary;

// A complete frame with command byte 9 and no payload. The synth has no such command, so
// delivering the frame leaves one violation, "unknown command 9".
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
  EXPECT_EQ(SorcomEmuReceive(0, SORCOM_VPORT_MAIN, kUnknownCommand.data(), kUnknownCommand.size()),
            0);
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

TEST(EmuHost, DownloadsReachSampleMemoryUnlessTheSynthRefusesOrCutsThem) {
  if (FreshLibrary::LoadedElsewhere()) GTEST_SKIP() << "the shared object is loaded elsewhere";
  sorcom::testing::TempDir dir;
  FreshLibrary lib(dir.path());
  ASSERT_TRUE(lib.loaded()) << dlerror();
  SORCOM_FRESH_FN(lib, SorcomEmuSetFreeMemory);
  SORCOM_FRESH_FN(lib, SorcomEmuRefuseNextDownload);
  SORCOM_FRESH_FN(lib, SorcomEmuCutNextDownload);
  SORCOM_FRESH_FN(lib, SorcomEmuRefusePuts);
  SORCOM_FRESH_FN(lib, SorcomEmuGetSampleData);
  SORCOM_FRESH_FN(lib, SorcomEmuReceive);
  SORCOM_FRESH_FN(lib, SorcomVirtualSetWirePacing);
  SORCOM_FRESH_FN(lib, SORCOMREPORTFREEMEMORY);
  SORCOM_FRESH_FN(lib, SORCOMSENDWAVTOSAMPLESLOT);
  SORCOM_FRESH_FN(lib, SORCOMGETSORVELLOSYNTHCOUNT);
  ASSERT_EQ(SORCOMGETSORVELLOSYNTHCOUNT(), 1);  // the default device set, scanned

  const sorcom::wavtest::Bytes pcm = sorcom::wavtest::PatternBytes(5000, 7);
  const std::string wav = dir.File("tone.wav");
  sorcom::wavtest::WriteBytes(wav, sorcom::wavtest::PcmWavBytes({1, 1, 22050, 16}, pcm));

  // Free memory exactly as set, also on a paced wire.
  SorcomVirtualSetWirePacing(1);
  ASSERT_EQ(SorcomEmuSetFreeMemory(0, 4000, 6000), 0);
  uint32_t patch = 0, sample = 0;
  SORCOMREPORTFREEMEMORY(0, &patch, &sample);
  EXPECT_EQ(patch, 4000u);
  EXPECT_EQ(sample, 6000u);
  SorcomVirtualSetWirePacing(0);
  EXPECT_EQ(SorcomEmuSetFreeMemory(3, 1, 1), -1);

  EXPECT_EQ(SORCOMSENDWAVTOSAMPLESLOT(0, wav.c_str(), 60, 0, 330, -1), 0);
  std::vector<uint8_t> got(pcm.size() + 10, 0xEE);
  EXPECT_EQ(SorcomEmuGetSampleData(0, 330, got.data(), got.size()),
            static_cast<int64_t>(pcm.size()));
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + pcm.size()), pcm);
  EXPECT_EQ(got[pcm.size()], 0xEE);  // nothing written past the sample
  uint8_t first[4] = {};
  EXPECT_EQ(SorcomEmuGetSampleData(0, 330, first, sizeof first), static_cast<int64_t>(pcm.size()));
  EXPECT_EQ(first[3], pcm[3]);
  EXPECT_EQ(SorcomEmuGetSampleData(0, 331, nullptr, 0), -1);
  EXPECT_EQ(SorcomEmuGetSampleData(5, 330, nullptr, 0), -1);

  ASSERT_EQ(SorcomEmuSetFreeMemory(0, 100000, 100000), 0);
  // A refused and a cut download fail the library's download; nothing is kept.
  ASSERT_EQ(SorcomEmuRefuseNextDownload(0), 0);
  EXPECT_EQ(SORCOMSENDWAVTOSAMPLESLOT(0, wav.c_str(), 60, 0, 331, -1), 8);
  ASSERT_EQ(SorcomEmuCutNextDownload(0, 4096), 0);
  EXPECT_EQ(SORCOMSENDWAVTOSAMPLESLOT(0, wav.c_str(), 60, 0, 332, -1), 8);
  EXPECT_EQ(SorcomEmuGetSampleData(0, 331, nullptr, 0), -1);
  EXPECT_EQ(SorcomEmuGetSampleData(0, 332, nullptr, 0), -1);

  // A refused sample-header put fails it with 9, the data having arrived.
  ASSERT_EQ(SorcomEmuRefusePuts(0, 1, 2), 0);
  EXPECT_EQ(SORCOMSENDWAVTOSAMPLESLOT(0, wav.c_str(), 60, 0, 333, -1), 9);
  EXPECT_EQ(SorcomEmuGetSampleData(0, 333, nullptr, 0), static_cast<int64_t>(pcm.size()));

  // A download played back from outside the library lands the same way.
  // Sample 334, 20 bytes announced: 4 of data, the 16 zero bytes, F7.
  std::vector<uint8_t> stream(33, 0x00);
  const uint8_t head[] = {0xF0, 0x07, 0x21, 0x01, 0x05, 0x27, 0x00, 0x22,
                          0x40, 0x00, 0x00, 0x00, 1,    2,    3,    4};
  std::copy(std::begin(head), std::end(head), stream.begin());
  stream.back() = 0xF7;
  EXPECT_EQ(SorcomEmuReceive(0, SORCOM_VPORT_MAIN, stream.data(), stream.size()), 0);
  EXPECT_EQ(SorcomEmuGetSampleData(0, 334, first, sizeof first), 4);
  EXPECT_EQ(std::vector<uint8_t>(first, first + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(EmuHost, ASynthKeepsItsMemoryAcrossTwoRunsThroughAStateFile) {
  if (FreshLibrary::LoadedElsewhere()) GTEST_SKIP() << "the shared object is loaded elsewhere";
  sorcom::testing::TempDir dir;
  const std::string state = dir.File("synth.state");
  const sorcom::wavtest::Bytes pcm = sorcom::wavtest::PatternBytes(3000, 11);
  const std::string wav = dir.File("tone.wav");
  sorcom::wavtest::WriteBytes(wav, sorcom::wavtest::PcmWavBytes({1, 1, 22050, 16}, pcm));
  {
    FreshLibrary lib(dir.path());
    ASSERT_TRUE(lib.loaded()) << dlerror();
    SORCOM_FRESH_FN(lib, SorcomEmuSaveState);
    SORCOM_FRESH_FN(lib, SorcomEmuSetFreeMemory);
    SORCOM_FRESH_FN(lib, SORCOMGETSORVELLOSYNTHCOUNT);
    SORCOM_FRESH_FN(lib, SORCOMSENDWAVTOSAMPLESLOT);
    ASSERT_EQ(SORCOMGETSORVELLOSYNTHCOUNT(), 1);
    ASSERT_EQ(SORCOMSENDWAVTOSAMPLESLOT(0, wav.c_str(), 60, 0, 330, -1), 0);
    SorcomEmuSetFreeMemory(0, 1234, 56789);
    EXPECT_EQ(SorcomEmuSaveState(1, state.c_str()), -1);
    EXPECT_EQ(SorcomEmuSaveState(0, nullptr), -1);
    EXPECT_EQ(SorcomEmuSaveState(0, dir.File("missing/synth.state").c_str()), -1);
    ASSERT_EQ(SorcomEmuSaveState(0, state.c_str()), 0);
  }
  FreshLibrary lib(dir.path());
  ASSERT_TRUE(lib.loaded()) << dlerror();
  SORCOM_FRESH_FN(lib, SorcomEmuLoadState);
  SORCOM_FRESH_FN(lib, SorcomEmuGetSampleData);
  SORCOM_FRESH_FN(lib, SORCOMGETSORVELLOSYNTHCOUNT);
  SORCOM_FRESH_FN(lib, SORCOMREPORTFREEMEMORY);
  EXPECT_EQ(SorcomEmuGetSampleData(0, 330, nullptr, 0), -1);  // a fresh synth
  EXPECT_EQ(SorcomEmuLoadState(0, nullptr), -1);
  EXPECT_EQ(SorcomEmuLoadState(1, state.c_str()), -1);
  EXPECT_EQ(SorcomEmuLoadState(0, wav.c_str()), -1);  // not a state file
  ASSERT_EQ(SorcomEmuLoadState(0, state.c_str()), 0);
  std::vector<uint8_t> got(pcm.size());
  EXPECT_EQ(SorcomEmuGetSampleData(0, 330, got.data(), got.size()),
            static_cast<int64_t>(pcm.size()));
  EXPECT_EQ(got, pcm);
  ASSERT_EQ(SORCOMGETSORVELLOSYNTHCOUNT(), 1);
  uint32_t patch = 0, sample = 0;
  SORCOMREPORTFREEMEMORY(0, &patch, &sample);
  EXPECT_EQ(patch, 1234u);
  EXPECT_EQ(sample, 56789u);
}

TEST(EmuHost, FaultArgumentsOutsideTheirRangesAreRefused) {
  if (FreshLibrary::LoadedElsewhere()) GTEST_SKIP() << "the shared object is loaded elsewhere";
  sorcom::testing::TempDir dir;
  FreshLibrary lib(dir.path());
  ASSERT_TRUE(lib.loaded()) << dlerror();
  SORCOM_FRESH_FN(lib, SorcomEmuFailNextExchange);
  SORCOM_FRESH_FN(lib, SorcomEmuRefusePuts);
  SORCOM_FRESH_FN(lib, SorcomEmuChangeAfterQuery);
  const uint8_t program[22] = {3, 0, 7, 0};
  const struct {
    const char* what;
    int result;
  } cases[] = {
      {"exchange fault", SorcomEmuFailNextExchange(0, 2, 3, 7, SORCOM_EMU_FAULT_SILENT)},
      {"exchange fault: a put is no exchange", SorcomEmuFailNextExchange(0, 3, 3, 7, 1)},
      {"exchange fault: unknown fault", SorcomEmuFailNextExchange(0, 2, 3, 7, 9)},
      {"exchange fault: number", SorcomEmuFailNextExchange(0, 2, 3, 70000, 1)},
      {"exchange fault: unknown synth", SorcomEmuFailNextExchange(1, 2, 3, 7, 1)},
      {"put refusal: kind", SorcomEmuRefusePuts(0, 1, 300)},
      {"change: record of the item", SorcomEmuChangeAfterQuery(0, 3, 7, program, sizeof program)},
      {"change: deletion", SorcomEmuChangeAfterQuery(0, 3, 7, nullptr, 0)},
      {"change: record of another number", SorcomEmuChangeAfterQuery(0, 3, 8, program, 22)},
      {"change: record too short", SorcomEmuChangeAfterQuery(0, 3, 7, program, 21)},
  };
  const int expected[] = {0, -1, -1, -1, -1, -1, 0, 0, -1, -1};
  for (size_t k = 0; k < std::size(cases); ++k)
    EXPECT_EQ(cases[k].result, expected[k]) << cases[k].what;
}

}  // namespace
