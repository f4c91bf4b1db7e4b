// The synth connection exports through the C interface, on a library instance of their
// own: the shared object is loaded afresh with its Windows directory pointed at a
// temporary directory, so the first-use scan happens here and nowhere else.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/midi.h"
#include "sorcom/sorcom.h"
#include "support/temp_dir.h"

namespace sorcom {
namespace {

// Sets an environment variable for a scope and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class FreshLibrary {
 public:
  FreshLibrary() : handle_(dlopen(SORCOM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
  ~FreshLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  bool loaded() const { return handle_ != nullptr; }
  template <typename F>
  F* Get(const char* name) {
    return reinterpret_cast<F*>(dlsym(handle_, name));
  }

 private:
  void* handle_;
};

#define SORCOM_FN(name) auto* name = lib.Get<decltype(::name)>(#name); ASSERT_NE(name, nullptr)

TEST(SynthConnectionExports, FirstUseOpenCloseNamesAndHalt) {
  // Loaded already (by another holder): its first use may be past, so nothing here holds.
  if (void* held = dlopen(SORCOM_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD)) {
    dlclose(held);
    GTEST_SKIP() << "the shared object is loaded elsewhere";
  }
  testing::TempDir dir;
  dir.Write("sorcom.ini", "[Sorvello 1]\nLast Bank Loaded=C:\\SND\\piano.sbf\n");
  ScopedEnv windir("SORCOM_WINDIR", dir.path());
  ScopedEnv moddir("SORCOM_MODULE_DIR", dir.path());
  FreshLibrary lib;
  ASSERT_TRUE(lib.loaded()) << dlerror();
  SORCOM_FN(SORCOMINITIALIZE);
  SORCOM_FN(SORCOMGETKURZWEILSYNTHCOUNT);
  SORCOM_FN(SORCOMGETSYNTHNAME);
  SORCOM_FN(SORCOMGETCURRENTBANKNAME);
  SORCOM_FN(SORCOMHALTALLPROCESSES);
  SORCOM_FN(SORCOMGETKURZWEILSYNTHOUTPUTCAPS);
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
  EXPECT_EQ(SORCOMGETKURZWEILSYNTHCOUNT(), 1);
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
  EXPECT_EQ(SORCOMGETKURZWEILSYNTHOUTPUTCAPS(0, caps), 0);
  EXPECT_EQ(CapsProductName(caps, sizeof caps), "DMQ Pro Main Synth Out 1");
  std::memset(caps, 0xAB, sizeof caps);
  EXPECT_EQ(SORCOMGETKURZWEILSYNTHOUTPUTCAPS(1, caps), kMmBadDeviceId);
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
  EXPECT_EQ(SORCOMGETKURZWEILSYNTHCOUNT(), 1);
  EXPECT_EQ(SORCOMISSYNTHINITIALIZED(0), 1);
}

}  // namespace
}  // namespace sorcom
