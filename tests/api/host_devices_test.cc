// A host's view through the C interface alone: it builds its own device set before the
// first scan, learns what was found and what the user was told, drives a synth and reads
// back, from the emulated synth's log, the bytes that reached it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/test_hooks.h"
#include "sorcom/emulator.h"
#include "sorcom/sorcom.h"
#include "support/fresh_library.h"
#include "support/temp_dir.h"

namespace {

using sorcom::testing::FreshLibrary;

// Holds its own copy of the text, so an entry stays readable after the handler has returned.
struct Shown {
  std::string text;
  unsigned help_id;
};

// Stands in for the user: it notes each box in the vector passed as user and answers OK, so the
// scan goes on without waiting.
int RecordBox(uint16_t, const char* text, const char*, unsigned, unsigned help_id, void* user) {
  static_cast<std::vector<Shown>*>(user)->push_back({text, help_id});
  return SORCOM_IDOK;
}

struct LogEntry {
  int port;
  int kind;
  std::vector<uint8_t> bytes;
};

// Parses the host log format: port byte, kind byte, u32 length, bytes.
std::vector<LogEntry> ParseLog(const std::vector<uint8_t>& raw) {
  std::vector<LogEntry> entries;
  size_t at = 0;
  // Six bytes are the fixed head of an entry. For 01 00 03 00 00 00 B3 64 01 the length is 3, the
  // entry is port 1, kind 0, bytes B3 64 01, and the position moves on by 9.
  while (at + 6 <= raw.size()) {
    const uint32_t length = raw[at + 2] | (raw[at + 3] << 8) | (raw[at + 4] << 16) |
                            (static_cast<uint32_t>(raw[at + 5]) << 24);
    // An entry that claims more bytes than are left ends the loop with the position short of the
    // end, which the check after the loop reports.
    if (at + 6 + length > raw.size()) break;
    entries.push_back({raw[at], raw[at + 1],
                       std::vector<uint8_t>(raw.begin() + at + 6, raw.begin() + at + 6 + length)});
    at += 6 + length;
  }
  EXPECT_EQ(at, raw.size()) << "the log ends inside an entry";
  return entries;
}

TEST(HostDevices, ADeviceSetOfTheHostsOwnIsScannedAndDriven) {
  if (FreshLibrary::LoadedElsewhere()) GTEST_SKIP() << "the shared object is loaded elsewhere";
  sorcom::testing::TempDir dir;
  dir.Write("sorcom.ini", "[Timeouts]\ndmq pro main synth out 2=100\n");
  FreshLibrary lib(dir.path());
  ASSERT_TRUE(lib.loaded()) << dlerror();
  SORCOM_FRESH_FN(lib, SorcomVirtualClearDevices);
  SORCOM_FRESH_FN(lib, SorcomVirtualAddSynth);
  SORCOM_FRESH_FN(lib, SorcomVirtualAddOutput);
  SORCOM_FRESH_FN(lib, SorcomVirtualAddInput);
  SORCOM_FRESH_FN(lib, SorcomSetMessageBoxHandler);
  SORCOM_FRESH_FN(lib, SorcomEmuSetMemorySizes);
  SORCOM_FRESH_FN(lib, SorcomEmuSetVersion);
  SORCOM_FRESH_FN(lib, SorcomEmuSetFault);
  SORCOM_FRESH_FN(lib, SorcomEmuGetLog);
  SORCOM_FRESH_FN(lib, SorcomEmuClearLog);
  SORCOM_FRESH_FN(lib, SorcomEmuGetMasterVolume);
  SORCOM_FRESH_FN(lib, SORCOMGETSORVELLOSYNTHCOUNT);
  SORCOM_FRESH_FN(lib, SORCOMGETSYNTHNAME);
  SORCOM_FRESH_FN(lib, SORCOMSETTUNING);
  SORCOM_FRESH_FN(lib, SORCOMREPORTFREEMEMORY);
  SORCOM_FRESH_FN(lib, SORCOMREPORTVERSIONINFO);
  SORCOM_FRESH_FN(lib, SORCOMSETSYNTHVOLUME);
  SORCOM_FRESH_FN(lib, SORCOMGETSYNTHVOLUME);

  std::vector<Shown> shown;
  SorcomSetMessageBoxHandler(&RecordBox, &shown);
  ASSERT_EQ(SorcomVirtualClearDevices(), 0);
  const int first = SorcomVirtualAddSynth();
  const int second = SorcomVirtualAddSynth();
  const int busy = SorcomVirtualAddSynth();
  const int deaf = SorcomVirtualAddSynth();
  ASSERT_EQ(first, 0);
  EXPECT_EQ(SorcomVirtualAddOutput("DMQ Pro Main Synth Out 1", first, SORCOM_VPORT_MAIN, 0), 0);
  EXPECT_EQ(SorcomVirtualAddOutput("DMQ Pro Daughter Synth Out 1", first, SORCOM_VPORT_DAUGHTER, 0),
            1);
  EXPECT_EQ(SorcomVirtualAddOutput("Some Other MIDI Out", -1, SORCOM_VPORT_NONE, 0), 2);
  EXPECT_EQ(SorcomVirtualAddOutput("dmq pro main synth out 2", second, SORCOM_VPORT_MAIN, 0), 3);
  EXPECT_EQ(SorcomVirtualAddOutput("Sorvello Wavetable Synth 3", -1, SORCOM_VPORT_NONE, 0), 4);
  EXPECT_EQ(SorcomVirtualAddOutput("DMQ Pro Main Synth Out 4", busy, SORCOM_VPORT_MAIN, 4), 5);
  EXPECT_EQ(SorcomVirtualAddOutput("DMQ Pro Main Synth Out 5", deaf, SORCOM_VPORT_MAIN, 0), 6);
  EXPECT_EQ(SorcomVirtualAddInput("DMQ Pro Main Synth In 2", second, 0), 0);
  EXPECT_EQ(SorcomVirtualAddInput("DMQ Pro Main Synth In 1", first, 0), 1);
  EXPECT_EQ(SorcomVirtualAddInput("DMQ Pro Main Synth In 4", busy, 0), 2);
  EXPECT_EQ(SorcomVirtualAddOutput("DMQ Pro Main Synth Out 9", 99, SORCOM_VPORT_MAIN, 0), -1);
  SorcomEmuSetMemorySizes(first, 1000, 5000);
  const uint8_t version[6] = {0x01, 0x01, 0x22, 0x33, 0x44, 0x55};
  SorcomEmuSetVersion(first, version);

  EXPECT_EQ(SORCOMGETSORVELLOSYNTHCOUNT(), 2);
  EXPECT_EQ(SorcomVirtualClearDevices(), -1);  // the set is fixed once scanned
  char name[16];
  SORCOMGETSYNTHNAME(0, name);
  EXPECT_STREQ(name, "Sorvello 1");
  SORCOMGETSYNTHNAME(1, name);
  EXPECT_STREQ(name, "Sorvello 2");
  SORCOMGETSYNTHNAME(2, name);
  EXPECT_STREQ(name, "");

  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].help_id, 683u);
  EXPECT_EQ(shown[0].text,
            "The MIDI driver 'Sorvello Wavetable Synth 3' is outdated! (This version of Control "
            "Panel requires the latest driver.)");
  EXPECT_EQ(shown[1].help_id, 679u);
  EXPECT_EQ(
      shown[1].text,
      "The MIDI out port 'DMQ Pro Main Synth Out 4' could not be opened! (It is already in use.)");
  EXPECT_EQ(shown[2].text, "MIDI In Open failed.");

  SorcomEmuClearLog(first);
  SORCOMSETTUNING(0, 3, 100);
  std::vector<uint8_t> raw(SorcomEmuGetLog(first, nullptr, 0));
  ASSERT_EQ(SorcomEmuGetLog(first, raw.data(), raw.size()), raw.size());
  const auto log = ParseLog(raw);
  ASSERT_EQ(log.size(), 4u);
  const std::vector<std::vector<uint8_t>> tuning = {
      {0xB3, 0x64, 0x01}, {0xB3, 0x65, 0x00}, {0xB3, 0x26, 0x7F}, {0xB3, 0x06, 0x7F}};
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].port, 1);
    EXPECT_EQ(log[i].kind, 0);
    EXPECT_EQ(log[i].bytes, tuning[i]);
  }

  uint32_t patch = 0, sample = 0;
  EXPECT_EQ(SORCOMREPORTFREEMEMORY(0, &patch, &sample), 0);
  EXPECT_EQ(patch, 1000u);
  EXPECT_EQ(sample, 5000u);
  const SorcomVersionInfo info = SORCOMREPORTVERSIONINFO(0);
  EXPECT_EQ(std::memcmp(info.bytes, version, 6), 0);

  // A silent synth: the reports leave zeros, within the 100 ms timeout of its section.
  SorcomEmuSetFault(second, SORCOM_EMU_FAULT_SILENT);
  patch = sample = 7;
  EXPECT_EQ(SORCOMREPORTFREEMEMORY(1, &patch, &sample), 0);
  EXPECT_EQ(patch, 0u);
  EXPECT_EQ(sample, 0u);

  SORCOMSETSYNTHVOLUME(0, 90);
  EXPECT_EQ(SorcomEmuGetMasterVolume(first), 90);
  EXPECT_EQ(SORCOMGETSYNTHVOLUME(0), 90);
}

TEST(HostDevices, AKeyboardPlayedIntoAVirtualInputIsAuditionedOnTheChosenSynth) {
  if (FreshLibrary::LoadedElsewhere()) GTEST_SKIP() << "the shared object is loaded elsewhere";
  sorcom::testing::TempDir dir;
  FreshLibrary lib(dir.path());
  ASSERT_TRUE(lib.loaded()) << dlerror();
  SORCOM_FRESH_FN(lib, SorcomVirtualAddInput);
  SORCOM_FRESH_FN(lib, SorcomVirtualPlayInput);
  SORCOM_FRESH_FN(lib, SorcomSelectMidiBackend);
  SORCOM_FRESH_FN(lib, SorcomEmuGetLog);
  SORCOM_FRESH_FN(lib, SorcomEmuClearLog);
  SORCOM_FRESH_FN(lib, SORCOMGETSORVELLOSYNTHCOUNT);
  SORCOM_FRESH_FN(lib, SORCOMSELECTAUDITIONINPUT);
  SORCOM_FRESH_FN(lib, SORCOMSELECTAUDITIONOUTPUT);
  SORCOM_FRESH_FN(lib, SORCOMENABLEAUDITION);
  SORCOM_FRESH_FN(lib, SORCOMSETRECHANNELIZECHANNEL);

  // Number 1, because the library's own device set already holds an input 0. The keyboard must be
  // added before the synth count below starts the scan.
  const int keyboard = SorcomVirtualAddInput("USB Keyboard", -1, 0);
  ASSERT_EQ(keyboard, 1);
  ASSERT_EQ(SORCOMGETSORVELLOSYNTHCOUNT(), 1);
  EXPECT_EQ(SorcomSelectMidiBackend("jack"), -1) << "the backend is fixed after the scan";
  // Played before the input is opened: lost, as on a real port.
  const uint8_t early[] = {0x90, 0x30, 0x40};
  EXPECT_EQ(SorcomVirtualPlayInput(keyboard, early, sizeof early), 0);
  ASSERT_EQ(SORCOMSELECTAUDITIONINPUT(keyboard), 1);
  SORCOMSELECTAUDITIONOUTPUT(0);
  SORCOMENABLEAUDITION(1);
  SORCOMSETRECHANNELIZECHANNEL(5);
  // Leaves out whatever the scan and the audition setup sent.
  SorcomEmuClearLog(0);
  // A note with running status and a clock byte inside it, then a SysEx the audition
  // path does not carry.
  const uint8_t played[] = {0x92, 0x3C, 0xF8, 0x64, 0x3C, 0x00, 0xF0, 0x01, 0xF7};
  ASSERT_EQ(SorcomVirtualPlayInput(keyboard, played, sizeof played), 0);
  std::vector<uint8_t> raw(SorcomEmuGetLog(0, nullptr, 0));
  SorcomEmuGetLog(0, raw.data(), raw.size());
  std::vector<std::vector<uint8_t>> heard;
  for (const LogEntry& e : ParseLog(raw)) {
    // Keeps channel messages only; status bytes from 0xF0 up are system messages such as the
    // clock.
    if (e.kind == 0 && e.bytes[0] < 0xF0) heard.push_back(e.bytes);
  }
  // 92 3C 64 comes out as 95 3C 64 once channel 2 is replaced by 5, although F8 stood between its
  // data bytes. The pair 3C 00 has no status of its own, takes over 0x92 and comes out as 95 3C
  // 00.
  EXPECT_EQ(heard, (std::vector<std::vector<uint8_t>>{{0x95, 0x3C, 0x64}, {0x95, 0x3C, 0x00}}));

  // An input that does not exist and a null buffer with a length are both refused.
  EXPECT_EQ(SorcomVirtualPlayInput(7, played, sizeof played), -1);
  EXPECT_EQ(SorcomVirtualPlayInput(keyboard, nullptr, 3), -1);
}

}  // namespace
