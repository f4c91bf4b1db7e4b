// The default bank: its records by their rules and the built-in tables, the ROM.SBF the
// build wrote beside libsorcom.so (it must read back as the same records), and a library
// that finds it through its own directory and whose default emulated synth holds the same
// items in ROM.
#include "sample/default_bank.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "bank/item_record.h"
#include "bankfile/bank_file.h"
#include "base/coding.h"
#include "resources/rom_sample_tables.h"
#include "sample/sample_header.h"
#include "sorcom/sorcom.h"
#include "support/fresh_library.h"
#include "support/temp_dir.h"
#include "synth/pack7.h"

namespace sorcom {
namespace {

using Bytes = std::vector<uint8_t>;

// The name field is the 16 bytes from offset 6. Going through c_str() cuts it at the first zero
// byte, so the padding of a short name stays out of the comparison.
std::string Name(const Bytes& r) {
  return std::string(reinterpret_cast<const char*>(r.data() + 6), 16).c_str();
}

// One pass in vector order, so the order of the records is tested too: the counters demand that
// keymaps and programs are numbered 0, 1, 2 and so on, and a keymap may only name a header seen
// earlier in the pass.
TEST(DefaultBank, RecordsFollowTheirRulesAndTheBuiltInTables) {
  const std::vector<Bytes> records = DefaultBankRecords();
  std::set<int> headers;
  int keymaps = 0, programs = 0;
  for (const Bytes& r : records) {
    const uint16_t n = DecodeFixed16(r.data() + 2);
    // The stored length leaves out the 22-byte head: a 46-byte header record stores 24.
    ASSERT_EQ(r.size(), DecodeFixed16(r.data() + 4) + 22u);
    if (r[0] == 2) {
      headers.insert(n);
      EXPECT_EQ(r.size(), 46u);
      EXPECT_EQ(DecodeFixed32(r.data() + 26), RomSampleSize(n));
      EXPECT_EQ(DecodeFixed32(r.data() + 30), RomSampleSize(n));
      EXPECT_EQ(r[35], 2);
    } else if (r[0] == 1) {
      EXPECT_EQ(n, keymaps++);
      // Offset 26 is 4 bytes into the keymap's data, after the 22-byte head, where its first entry
      // keeps the sample number.
      EXPECT_TRUE(headers.count(DecodeFixed16(r.data() + 26))) << "keymap " << n;
    } else {
      ASSERT_EQ(r[0], 3);
      EXPECT_EQ(n, programs++);
      const ItemRecordView view{r.data(), r.size()};
      EXPECT_EQ(view.layer_count(), 1);
      // Program n has a single layer, which plays keymap n.
      EXPECT_EQ(view.layer_keymap(0), n);
    }
  }
  // The set counts distinct numbers, 307 of them.
  EXPECT_EQ(headers.size(), 330u - 23u);
  EXPECT_FALSE(headers.count(103));
  EXPECT_FALSE(headers.count(325));
  EXPECT_EQ(keymaps, 128);
  EXPECT_EQ(programs, 128);
  // Row 0 of the tables: 31200 Hz, 53187 bytes.
  EXPECT_EQ(Name(records[0]), "ROM Sample 000");
  EXPECT_EQ(DecodeFixed32(records[0].data() + 26), 53187u);
  // The expected pitch byte comes from the same helper, so this pins the root key and rate that go
  // in rather than a fixed value.
  EXPECT_EQ(records[0][37], SampleHeaderPitch(60, 31200));
}

std::string LibraryDirectory() {
  return std::filesystem::path(SORCOM_LIBRARY_PATH).parent_path().string();
}

TEST(DefaultBank, TheBuiltFileBesideTheLibraryHoldsTheSameRecords) {
  LibraryValues values;
  CBank read(&values), made(&values);
  ASSERT_EQ(ReadBankFile((LibraryDirectory() + "/ROM.SBF").c_str(), read), 0);
  FillDefaultBank(made);
  for (int kind : {1, 2, 3}) {
    const SlotTable& a = kind == 1   ? read.keymaps()
                         : kind == 2 ? read.sample_headers()
                                     : read.programs();
    const SlotTable& b = kind == 1   ? made.keymaps()
                         : kind == 2 ? made.sample_headers()
                                     : made.programs();
    EXPECT_EQ(a.count(), b.count());
    for (int slot = 0; slot < static_cast<int>(a.slot_count()); ++slot) {
      ASSERT_EQ(a.SizeOf(slot), b.SizeOf(slot));
      if (a.SizeOf(slot) == 0) continue;
      EXPECT_EQ(Bytes(a.BlockOf(slot), a.BlockOf(slot) + a.SizeOf(slot)),
                Bytes(b.BlockOf(slot), b.BlockOf(slot) + b.SizeOf(slot)));
    }
  }
}

// The store-item messages of the default bank, in the SYX export's order.
Bytes DefaultBankSyx() {
  std::vector<Bytes> records = DefaultBankRecords();
  Bytes out;
  // Headers, then keymaps, then programs: whatever a record refers to by number comes before it.
  for (int kind : {2, 1, 3}) {
    for (const Bytes& r : records) {
      if (r[0] != kind) continue;
      // F0 opens a MIDI system exclusive message and F7 closes it; the last byte of this head, 03,
      // is the command.
      const Bytes head = {0xF0, 0x07, 0x21, 0x01, 0x03};
      out.insert(out.end(), head.begin(), head.end());
      // Data bytes inside such a message must keep the top bit clear, so 7 bytes grow to 8. The
      // buffer is sized a little generously and then cut to the count Pack7 returns: 46 bytes need
      // 53, and 46 + 6 + 2 gives 54.
      Bytes packed(r.size() + r.size() / 7 + 2);
      packed.resize(Pack7(r.data(), packed.data(), static_cast<uint16_t>(r.size())));
      out.insert(out.end(), packed.begin(), packed.end());
      out.push_back(0xF7);
    }
  }
  return out;
}

// A file that cannot be opened reads as empty, which fails the comparison with the expected
// messages.
Bytes ReadFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  Bytes out;
  if (f == nullptr) return out;
  // An int, because a char could not tell a 0xFF byte from EOF.
  int c;
  while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
  std::fclose(f);
  return out;
}

TEST(DefaultBank, ALibraryFindsItThroughItsOwnDirectoryAndItsSynthHoldsIt) {
  // For a library already in the process dlopen returns that same instance, with the state it has,
  // so the variables set below would come too late for its loading.
  if (testing::FreshLibrary::LoadedElsewhere()) GTEST_SKIP() << "library already loaded";
  testing::TempDir dir;
  testing::ScopedEnv windir("SORCOM_WINDIR", dir.path());
  testing::ScopedEnv moddir("SORCOM_MODULE_DIR", "");  // empty: the library's own directory
  void* lib = dlopen(SORCOM_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  // decltype only takes the function's type from the header; the address called is the one dlsym
  // finds in this copy of the library.
  auto* reset = reinterpret_cast<decltype(&SORCOMRESETSYNTH)>(dlsym(lib, "SORCOMRESETSYNTH"));
  auto* bank_name =
      reinterpret_cast<decltype(&SORCOMGETCURRENTBANKNAME)>(dlsym(lib, "SORCOMGETCURRENTBANKNAME"));
  auto* syx = reinterpret_cast<decltype(&SORCOMCREATESYXFILEOFCURRENTBANK)>(
      dlsym(lib, "SORCOMCREATESYXFILEOFCURRENTBANK"));
  auto* refresh =
      reinterpret_cast<decltype(&SORCOMGETALLDATABASEINFO)>(dlsym(lib, "SORCOMGETALLDATABASEINFO"));
  auto* initialize = reinterpret_cast<decltype(&SORCOMINITIALIZE)>(dlsym(lib, "SORCOMINITIALIZE"));
  ASSERT_TRUE(reset && bank_name && syx && refresh && initialize);

  initialize();
  reset(0);
  char name[512] = {};
  bank_name(0, name, sizeof name);
  // Compared as paths, so a doubled separator makes no difference.
  EXPECT_EQ(std::filesystem::path(name), std::filesystem::path(LibraryDirectory()) / "ROM.SBF");
  const std::string after_reset = dir.File("reset.syx");
  ASSERT_EQ(syx(0, after_reset.c_str()), 0);
  EXPECT_EQ(ReadFile(after_reset), DefaultBankSyx());

  // The quick load of rom.sbf checked against the synth: its ROM holds every item, so the
  // synth bank keeps them all.
  refresh(0);
  // A second file name, so the first export cannot be mistaken for the result of this one.
  const std::string after_refresh = dir.File("refresh.syx");
  ASSERT_EQ(syx(0, after_refresh.c_str()), 0);
  EXPECT_EQ(ReadFile(after_refresh), DefaultBankSyx());
  dlclose(lib);
}

}  // namespace
}  // namespace sorcom
