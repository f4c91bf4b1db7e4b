// Several clients at once through the C interface, on a library instance of their own:
// threads that run exchanges with a slow synth, controls that hold the busy flag across
// a long settle pause, readers in the bounded wait for that flag, bank copies, and a
// client whose reopen of a synth shows a prompt, from inside which it calls the library
// again while the others go on. Every answer must be the one its own request asked for
// (the synths are set up to answer each report with values of their own), and the
// ThreadSanitizer build runs the same test to show that the library lock, the transport
// and the virtual devices leave no data race.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "api/test_hooks.h"
#include "sorcom/emulator.h"
#include "sorcom/host.h"
#include "sorcom/sorcom.h"
#include "support/fresh_library.h"
#include "support/temp_dir.h"

namespace sorcom {
namespace {

using testing::FreshLibrary;

constexpr int kSynths = 3;
constexpr uint32_t kReplyDelayMs = 5;
constexpr int16_t kFxPresets = 4;

struct Expected {
  uint32_t first, second;  // configuration
  std::array<uint8_t, 6> version;
};
constexpr Expected kExpected[kSynths] = {
    {0x00200000, 11, {1, 1, 0, 0, 0, 1}},
    {0x00080000, 22, {2, 1, 0, 0, 0, 2}},
    {0x00100000, 33, {3, 1, 0, 0, 0, 3}},
};

// What the clients saw that they should not have, collected across threads.
struct Findings {
  std::mutex mu;
  std::vector<std::string> wrong;
  void Add(std::string what) {
    std::lock_guard<std::mutex> guard(mu);
    wrong.push_back(std::move(what));
  }
};

class ConcurrentClients : public ::testing::Test {
 protected:
  void SetUp() override {
    if (FreshLibrary::LoadedElsewhere()) GTEST_SKIP() << "the shared object is loaded elsewhere";
    lib_ = std::make_unique<FreshLibrary>(dir_.path());
    ASSERT_TRUE(lib_->loaded()) << dlerror();
  }
  // Replaces the device set with `count` emulated synths, each with its main output and
  // its input (input device i is synth i's), the first with a daughterboard output when
  // asked; each answers with its configuration and version from kExpected.
  void MakeSynths(int count, bool daughter_on_first) {
    FreshLibrary& lib = *lib_;
    SORCOM_FRESH_FN(lib, SorcomVirtualClearDevices);
    SORCOM_FRESH_FN(lib, SorcomVirtualAddSynth);
    SORCOM_FRESH_FN(lib, SorcomVirtualAddOutput);
    SORCOM_FRESH_FN(lib, SorcomVirtualAddInput);
    SORCOM_FRESH_FN(lib, SorcomEmuSetConfiguration);
    SORCOM_FRESH_FN(lib, SorcomEmuSetVersion);
    ASSERT_EQ(SorcomVirtualClearDevices(), 0);
    for (int i = 0; i < count; ++i) {
      const std::string port = std::to_string(i + 1);
      ASSERT_EQ(SorcomVirtualAddSynth(), i);
      ASSERT_GE(SorcomVirtualAddOutput(("DMQ Pro Main Synth Out " + port).c_str(), i,
                                       SORCOM_VPORT_MAIN, 0),
                0);
      if (i == 0 && daughter_on_first) {
        ASSERT_GE(
            SorcomVirtualAddOutput("DMQ Pro Daughter Synth Out 1", i, SORCOM_VPORT_DAUGHTER, 0), 0);
      }
      ASSERT_EQ(SorcomVirtualAddInput(("DMQ Pro Main Synth In " + port).c_str(), i, 0), i);
      ASSERT_EQ(SorcomEmuSetConfiguration(i, kExpected[i].first, kExpected[i].second), 0);
      ASSERT_EQ(SorcomEmuSetVersion(i, kExpected[i].version.data()), 0);
    }
  }

  testing::TempDir dir_;
  std::unique_ptr<FreshLibrary> lib_;
};

TEST_F(ConcurrentClients, ExchangesWaitsPromptsAndALongOperationAtOnce) {
  FreshLibrary& lib = *lib_;
  SORCOM_FRESH_FN(lib, SorcomEmuSetReplyDelay);
  SORCOM_FRESH_FN(lib, SorcomSetMessageBoxHandler);
  SORCOM_FRESH_FN(lib, SORCOMGETSORVELLOSYNTHCOUNT);
  SORCOM_FRESH_FN(lib, SORCOMREPORTCONFIGURATION);
  SORCOM_FRESH_FN(lib, SORCOMREPORTVERSIONINFO);
  SORCOM_FRESH_FN(lib, SORCOMREPORTFREEMEMORY);
  SORCOM_FRESH_FN(lib, SORCOMSETDAUGHTERBOARDFXPRESET);
  SORCOM_FRESH_FN(lib, SORCOMSETDAUGHTERBOARDREVERBPRESET);
  SORCOM_FRESH_FN(lib, SorcomEmuGetLog);
  SORCOM_FRESH_FN(lib, SORCOMGETDAUGHTERBOARDREVERBPRESET);
  SORCOM_FRESH_FN(lib, SORCOMSETSYNTHVOLUME);
  SORCOM_FRESH_FN(lib, SORCOMGETSYNTHVOLUME);
  SORCOM_FRESH_FN(lib, SORCOMGETREVERBPRESET);
  SORCOM_FRESH_FN(lib, SORCOMCLOSESYNTH);
  SORCOM_FRESH_FN(lib, SORCOMOPENSYNTH);
  SORCOM_FRESH_FN(lib, SORCOMSELECTAUDITIONINPUT);
  SORCOM_FRESH_FN(lib, SORCOMCOPYENTIRESYNTHBANKTOSCRATCHBANK);

  // Three synths; only the first has a daughterboard.
  ASSERT_NO_FATAL_FAILURE(MakeSynths(kSynths, true));
  for (int i = 0; i < kSynths; ++i) ASSERT_EQ(SorcomEmuSetReplyDelay(i, kReplyDelayMs), 0);
  ASSERT_EQ(SORCOMGETSORVELLOSYNTHCOUNT(), kSynths);
  uint32_t free_patch[kSynths], free_sample[kSynths];
  for (int16_t s = 0; s < kSynths; ++s) {
    SORCOMREPORTFREEMEMORY(s, &free_patch[s], &free_sample[s]);
    ASSERT_GT(free_patch[s], 0u) << "synth " << s << " answers its free memory";
  }

  Findings findings;
  // Checks one synth's reports; `who` names the client in a finding.
  auto check_reports = [&](int16_t s, const std::string& who) {
    uint32_t first = 0, second = 0;
    SORCOMREPORTCONFIGURATION(s, &first, &second);
    if (first != kExpected[s].first || second != kExpected[s].second) {
      findings.Add(who + ": configuration of synth " + std::to_string(s));
    }
    const SorcomVersionInfo v = SORCOMREPORTVERSIONINFO(s);
    if (!std::equal(kExpected[s].version.begin(), kExpected[s].version.end(), v.bytes)) {
      findings.Add(who + ": version of synth " + std::to_string(s));
    }
    uint32_t patch = 0, sample = 0;
    SORCOMREPORTFREEMEMORY(s, &patch, &sample);
    if (patch != free_patch[s] || sample != free_sample[s]) {
      findings.Add(who + ": free memory of synth " + std::to_string(s));
    }
  };

  // The prompt: shown on the prompting client's thread with the library lock released;
  // the client calls the library again from inside it.
  struct PromptState {
    std::function<void()> while_shown;
    std::atomic<int> shown{0};
  } prompt;
  prompt.while_shown = [&] { check_reports(0, "inside a prompt"); };
  SorcomSetMessageBoxHandler(
      [](uint16_t, const char*, const char*, unsigned, unsigned, void* user) -> int {
        auto* state = static_cast<PromptState*>(user);
        state->shown.fetch_add(1);
        state->while_shown();
        return SORCOM_IDOK;
      },
      &prompt);

  std::vector<std::thread> clients;
  // Two clients exchange with synths 0 and 1 in turn.
  for (int c = 0; c < 2; ++c) {
    clients.emplace_back([&, c] {
      for (int round = 0; round < 8; ++round) {
        check_reports(static_cast<int16_t>((round + c) % 2), "reporter " + std::to_string(c));
      }
    });
  }
  // The long operation: daughterboard effect presets hold the busy flag across their
  // settle pause, in which the others run.
  clients.emplace_back([&] {
    for (int16_t preset = 1; preset <= kFxPresets; ++preset) {
      SORCOMSETDAUGHTERBOARDFXPRESET(0, preset);
      SORCOMSETDAUGHTERBOARDREVERBPRESET(0, preset);
      if (SORCOMGETDAUGHTERBOARDREVERBPRESET(0) != preset) findings.Add("daughterboard preset");
    }
  });
  // Readers of remembered settings wait for the busy flag first; a volume client holds
  // the flag for each change.
  clients.emplace_back([&] {
    for (int16_t volume = 100; volume < 112; ++volume) {
      SORCOMSETSYNTHVOLUME(1, volume);
      if (SORCOMGETSYNTHVOLUME(1) != volume) findings.Add("volume of synth 1");
      if (SORCOMGETREVERBPRESET(0) != 1) findings.Add("reverb preset of synth 0");
      if (SORCOMCOPYENTIRESYNTHBANKTOSCRATCHBANK(1, 0) != 0) findings.Add("bank copy");
    }
  });
  // The prompting client: synth 2 closed, its input taken as the audition input, so the
  // reopen that the next exchange makes cannot open the input and says so.
  clients.emplace_back([&] {
    for (int round = 0; round < 3; ++round) {
      SORCOMCLOSESYNTH(2);
      if (SORCOMSELECTAUDITIONINPUT(2) != 1) findings.Add("audition input");
      uint32_t first = 1, second = 1;
      SORCOMREPORTCONFIGURATION(2, &first, &second);
      if (first != 0 || second != 0) findings.Add("report without input");
      SORCOMSELECTAUDITIONINPUT(-1);
      if (SORCOMOPENSYNTH(2) == 0) findings.Add("reopen of synth 2");
      check_reports(2, "after the reopen");
    }
  });
  for (std::thread& t : clients) t.join();
  SorcomSetMessageBoxHandler(nullptr, nullptr);

  EXPECT_EQ(findings.wrong, std::vector<std::string>{});
  // Each effect preset reached the daughterboard whole: lead-in, block, lead-out.
  std::vector<uint8_t> log(SorcomEmuGetLog(0, nullptr, 0));
  ASSERT_EQ(SorcomEmuGetLog(0, log.data(), log.size()), log.size());
  int daughter_sysex = 0;
  for (size_t at = 0; at + 6 <= log.size();) {
    const uint32_t length =
        log[at + 2] | log[at + 3] << 8 | log[at + 4] << 16 | uint32_t{log[at + 5]} << 24;
    if (log[at] == 2 && log[at + 1] == 1) ++daughter_sysex;
    at += 6 + length;
  }
  EXPECT_GE(daughter_sysex, 3 * kFxPresets);
  EXPECT_EQ(prompt.shown.load(), 3) << "each reopen without its input prompts once";
}

// A program record: item header (kind 3, the number, 30 data bytes, a name) and data.
std::vector<uint8_t> ProgramRecord(uint16_t number, uint8_t seed) {
  std::vector<uint8_t> record(22 + 30, 0);
  record[0] = 3;
  record[2] = static_cast<uint8_t>(number);
  record[3] = static_cast<uint8_t>(number >> 8);
  record[4] = 30;
  const std::string name = "Program " + std::to_string(number);
  std::copy(name.begin(), name.end(), record.begin() + 6);
  for (size_t i = 22; i < record.size(); ++i) record[i] = static_cast<uint8_t>(seed + i);
  record[24] = 0;  // no layers
  return record;
}

// The whole-bank read is the long operation here: it lets the client handle its window
// messages after every slot, and the client calls in from its pump while other clients
// exchange with another synth, read the bank being filled and send a scratch bank.
TEST_F(ConcurrentClients, AWholeBankReadWithClientsInItsPumpAndBesideIt) {
  FreshLibrary& lib = *lib_;
  SORCOM_FRESH_FN(lib, SorcomEmuSetReplyDelay);
  SORCOM_FRESH_FN(lib, SorcomEmuPutItem);
  SORCOM_FRESH_FN(lib, SorcomSetMessagePump);
  SORCOM_FRESH_FN(lib, SORCOMGETSORVELLOSYNTHCOUNT);
  SORCOM_FRESH_FN(lib, SORCOMREPORTCONFIGURATION);
  SORCOM_FRESH_FN(lib, SORCOMGETALLDATABASEINFO);
  SORCOM_FRESH_FN(lib, SORCOMGETPROGRAMINSYNTHBANK);
  SORCOM_FRESH_FN(lib, SORCOMGETSIZEOFPROGRAMINSYNTHBANK);
  SORCOM_FRESH_FN(lib, SORCOMGETPROGRAMNAMESANDIDSINSYNTH);
  SORCOM_FRESH_FN(lib, SORCOMGETNUMBEROFPROGRAMSINSYNTH);
  SORCOM_FRESH_FN(lib, SORCOMINSERTPROGRAMINSCRATCHBANK);
  SORCOM_FRESH_FN(lib, SORCOMCOPYENTIRESCRATCHBANKTOSYNTHBANK);

  ASSERT_NO_FATAL_FAILURE(MakeSynths(2, false));
  ASSERT_EQ(SorcomEmuSetReplyDelay(1, 2), 0);
  const uint16_t kPrograms[] = {5, 6, 300};
  for (uint16_t n : kPrograms) {
    const std::vector<uint8_t> record = ProgramRecord(n, static_cast<uint8_t>(n));
    ASSERT_EQ(SorcomEmuPutItem(0, record.data(), record.size(), 0), 0);
  }
  ASSERT_EQ(SORCOMGETSORVELLOSYNTHCOUNT(), 2);

  Findings findings;
  auto check_configuration = [&](int16_t s, const char* who) {
    uint32_t first = 0, second = 0;
    SORCOMREPORTCONFIGURATION(s, &first, &second);
    if (first != kExpected[s].first || second != kExpected[s].second) {
      findings.Add(std::string(who) + ": configuration of synth " + std::to_string(s));
    }
  };

  // The pump: the first call lets the other clients start (the read holds the busy flag
  // by then); every 64th calls the library from inside the pump.
  struct Pump {
    std::atomic<int> calls{0};
    std::function<void()> every_64th;
    std::mutex mu;
    std::condition_variable started;
  } pump;
  pump.every_64th = [&] {
    check_configuration(1, "pump");
    SORCOMGETNUMBEROFPROGRAMSINSYNTH(0);
  };
  SorcomSetMessagePump(
      [](void* user) {
        auto* p = static_cast<Pump*>(user);
        const int n = p->calls.fetch_add(1);
        if (n == 0) {
          std::lock_guard<std::mutex> guard(p->mu);
          p->started.notify_all();
        }
        if (n % 64 == 0) p->every_64th();
      },
      &pump);

  std::atomic<bool> reading{true};
  std::thread reader([&] {
    SORCOMGETALLDATABASEINFO(0);
    reading = false;
  });
  {
    std::unique_lock<std::mutex> guard(pump.mu);
    pump.started.wait(guard, [&] { return pump.calls.load() > 0; });
  }
  std::vector<std::thread> clients;
  clients.emplace_back([&] {
    for (int round = 0; round < 20 || (reading && round < 2000); ++round) {
      check_configuration(1, "reporter");
    }
  });
  clients.emplace_back([&] {
    std::vector<uint8_t> names(512 * 18);
    while (reading) {
      const int16_t listed = SORCOMGETPROGRAMNAMESANDIDSINSYNTH(0, names.data());
      if (listed < 0 || listed > 512) findings.Add("names list of synth 0");
      const int16_t size = SORCOMGETSIZEOFPROGRAMINSYNTHBANK(0, 5);
      if (size != 0 && size != 52) findings.Add("size of program 5");
    }
  });
  const std::vector<uint8_t> sent = ProgramRecord(9, 0x40);
  clients.emplace_back([&] {
    if (SORCOMINSERTPROGRAMINSCRATCHBANK(0, sent.data(), 9) != 0) findings.Add("scratch insert");
    if (SORCOMCOPYENTIRESCRATCHBANKTOSYNTHBANK(1, 0) != 0) findings.Add("bank send to synth 1");
  });
  reader.join();
  for (std::thread& t : clients) t.join();
  SorcomSetMessagePump(nullptr, nullptr);

  EXPECT_EQ(findings.wrong, std::vector<std::string>{});
  EXPECT_GT(pump.calls.load(), 512) << "the read pumps after every slot";
  for (uint16_t n : kPrograms) {
    std::vector<uint8_t> record(52, 0);
    EXPECT_EQ(SORCOMGETPROGRAMINSYNTHBANK(0, record.data(), static_cast<int16_t>(n)), 1) << n;
    EXPECT_EQ(record, ProgramRecord(n, static_cast<uint8_t>(n))) << "program " << n;
  }
  std::vector<uint8_t> record(52, 0);
  EXPECT_EQ(SORCOMGETPROGRAMINSYNTHBANK(1, record.data(), 9), 1);
  EXPECT_EQ(record, sent) << "the scratch bank's program reached synth 1's bank";
}

}  // namespace
}  // namespace sorcom
