// The synth connection exports through the C interface, on a library instance of their
// own: the shared object is loaded afresh with its Windows directory pointed at a
// temporary directory, so the first-use scan happens here and nowhere else.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/midi/midi.h"
#include "sorcom/sorcom.h"
#include "support/fresh_library.h"
#include "support/temp_dir.h"

namespace sorcom {
namespace {

using testing::FreshLibrary;

#define SORCOM_FN(name) SORCOM_FRESH_FN(lib, name)

TEST(SynthConnectionExports, FirstUseOpenCloseNamesAndHalt) {
  // Loaded already (by another holder): its first use may be past, so nothing here holds.
  if (FreshLibrary::LoadedElsewhere()) GTEST_SKIP() << "the shared object is loaded elsewhere";
  testing::TempDir dir;
  dir.Write("sorcom.ini", "[Sorvello 1]\nLast Bank Loaded=C:\\SND\\piano.sbf\n");
  FreshLibrary lib(dir.path());
  ASSERT_TRUE(lib.loaded()) << dlerror();
  SORCOM_FN(SORCOMINITIALIZE);
  SORCOM_FN(SORCOMGETSORVELLOSYNTHCOUNT);
  SORCOM_FN(SORCOMGETSYNTHNAME);
  SORCOM_FN(SORCOMGETCURRENTBANKNAME);
  SORCOM_FN(SORCOMHALTALLPROCESSES);
  SORCOM_FN(SORCOMGETSORVELLOSYNTHOUTPUTCAPS);
  SORCOM_FN(SORCOMINITIALIZESYNTH);
  SORCOM_FN(SORCOMISSYNTHINITIALIZED);
  SORCOM_FN(SORCOMOPENSYNTH);
  SORCOM_FN(SORCOMCLOSESYNTH);
  SORCOM_FN(SorcomAttachClient);
  SORCOM_FN(SorcomDetachClient);

  char name[16];
  std::memset(name, 'x', sizeof name);
  // Before the first scan every index is bad.
  EXPECT_EQ(SORCOMOPENSYNTH(0), 0);
  EXPECT_EQ(SORCOMISSYNTHINITIALIZED(0), 0);
  SORCOMGETSYNTHNAME(0, name);
  EXPECT_STREQ(name, "");

  // The count runs the scan: the default device set has one synth.
  EXPECT_EQ(SORCOMGETSORVELLOSYNTHCOUNT(), 1);
  SORCOMGETSYNTHNAME(0, name);
  EXPECT_STREQ(name, "Sorvello 1");
  std::memset(name, 'x', sizeof name);
  SORCOMGETSYNTHNAME(1, name);
  EXPECT_STREQ(name, "");
  SORCOMGETSYNTHNAME(-1, name);
  EXPECT_STREQ(name, "");

  char bank[64];
  EXPECT_EQ(SORCOMGETCURRENTBANKNAME(0, bank, sizeof bank), 16);
  EXPECT_STREQ(bank, "C:\\SND\\piano.sbf");
  EXPECT_EQ(SORCOMGETCURRENTBANKNAME(0, bank, 5), 4);
  EXPECT_STREQ(bank, "C:\\S");
  EXPECT_EQ(SORCOMGETCURRENTBANKNAME(0, nullptr, 64), 0);
  std::memset(bank, 'x', sizeof bank);
  EXPECT_EQ(SORCOMGETCURRENTBANKNAME(1, bank, sizeof bank), 0);
  EXPECT_STREQ(bank, "");

  uint8_t caps[SORCOM_MIDI_OUT_CAPS_SIZE] = {};
  EXPECT_EQ(SORCOMGETSORVELLOSYNTHOUTPUTCAPS(0, caps), 0);
  EXPECT_EQ(CapsProductName(caps, sizeof caps), "DMQ Pro Main Synth Out 1");
  std::memset(caps, 0xAB, sizeof caps);
  EXPECT_EQ(SORCOMGETSORVELLOSYNTHOUTPUTCAPS(1, caps), kMmBadDeviceId);
  for (uint8_t b : caps) EXPECT_EQ(b, 0xAB);

  const uint16_t out = SORCOMINITIALIZESYNTH(0, 0, 0);
  EXPECT_NE(out, 0);
  EXPECT_EQ(SORCOMISSYNTHINITIALIZED(0), 1);
  EXPECT_EQ(SORCOMINITIALIZESYNTH(1, 0, 0), 0);
  EXPECT_EQ(SORCOMISSYNTHINITIALIZED(1), 0);
  EXPECT_NE(SORCOMINITIALIZESYNTH(0, 0, 0), 0);  // reopens

  SORCOMCLOSESYNTH(0);
  SORCOMCLOSESYNTH(7);
  EXPECT_NE(SORCOMOPENSYNTH(0), 0);
  EXPECT_EQ(SORCOMOPENSYNTH(1), 0);

  EXPECT_EQ(SORCOMHALTALLPROCESSES(), 1);
  SorcomAttachClient();
  EXPECT_EQ(SORCOMHALTALLPROCESSES(), 0);
  EXPECT_NE(SORCOMOPENSYNTH(0), 0);  // the synth stayed registered
  SorcomDetachClient();

  // A reboot flag set meanwhile is cleaned up by the next initialise.
  EXPECT_EQ(SORCOMINITIALIZE(), 0);
  dir.Write("sorcom.ini", "[Flags]\nReboot=1\n[Sorvello 1]\nLast Bank Loaded=C:\\a.sbf\n");
  EXPECT_NE(SORCOMINITIALIZE(), 0);
  EXPECT_EQ(SORCOMGETCURRENTBANKNAME(0, bank, sizeof bank), 0);
  // No second scan: the synth is the one initialised above.
  EXPECT_EQ(SORCOMGETSORVELLOSYNTHCOUNT(), 1);
  EXPECT_EQ(SORCOMISSYNTHINITIALIZED(0), 1);
}

}  // namespace
}  // namespace sorcom
