// The owner table, the halt request and the busy flag with its bounded wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "frame/app.h"
#include "support/frame_fixture.h"

namespace sorcom {
namespace {

using testing::FrameFixture;

TEST(OwnerTable, SameOwnerKeepsItsSlotAndNewOwnersFillSlotsInOrder) {
  FrameFixture f;
  CSorcomApp& app = *f.app;
  for (int16_t owner = 1; owner <= 32; ++owner) {
    EXPECT_EQ(app.SetOwner(owner, static_cast<uint16_t>(100 + owner)), owner - 1);
  }
  EXPECT_EQ(app.SetOwner(7, 5), 6);
  EXPECT_EQ(app.m_nOwner, 7);
  EXPECT_EQ(app.m_hOwnerWnd, 5);
  // A 33rd owner finds no slot: the current slot stays as it was, and is returned.
  EXPECT_EQ(app.SetOwner(99, 9), 6);
  EXPECT_EQ(app.m_nOwnerSlot, 6);
  EXPECT_EQ(app.m_nOwner, 99);
}

TEST(OwnerTable, SetOwnerClearsTheHaltRequestForNewAndKnownOwners) {
  FrameFixture f;
  CSorcomApp& app = *f.app;
  app.m_bHalt = 1;
  app.SetOwner(3, 1);
  EXPECT_EQ(app.m_bHalt, 0);
  app.m_bHalt = 1;
  app.SetOwner(3, 1);
  EXPECT_EQ(app.m_bHalt, 0);
}

TEST(LoadWork, RegistersMessagesSettingsPathAndOneScratchBank) {
  FrameFixture f;
  CSorcomApp& app = *f.app;
  EXPECT_EQ(app.m_uStatusMsg, f.platform.RegisterWindowMessage("Sorcom Status Message"));
  EXPECT_EQ(app.m_uProgressMsg, f.platform.RegisterWindowMessage("sorcom progress message"));
  EXPECT_EQ(app.m_uUpdateRamMsg, f.platform.RegisterWindowMessage("Sorcom Update RAM Message"));
  EXPECT_NE(app.m_uStatusMsg, app.m_uProgressMsg);
  EXPECT_EQ(app.m_szIniPath, f.dir.path() + "/sorcom.ini");
  EXPECT_EQ(app.m_nScratchBanks, 1);
  EXPECT_TRUE(app.IsValidScratchBank(0));
  EXPECT_FALSE(app.IsValidScratchBank(1));
  EXPECT_FALSE(app.IsValidScratchBank(-1));
  EXPECT_FALSE(app.IsValidSynth(0));  // no scan at load
  EXPECT_EQ(app.m_bInitialized, 0);
}

TEST(SettingsPath, AddsASeparatorExceptAfterARoot) {
  struct Case {
    const char* dir;
    const char* path;
  } cases[] = {
      {"C:\\", "C:\\sorcom.ini"},
      {"C:\\WINDOWS", "C:\\WINDOWS\\sorcom.ini"},
      {"/", "/sorcom.ini"},
      {"/etc/sorcom", "/etc/sorcom/sorcom.ini"},
      {"/x", "/x/sorcom.ini"},
      {"/home/u/", "/home/u/sorcom.ini"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildSettingsPath(c.dir), c.path) << c.dir;
}

// An operation holding the busy flag while it yields, as a long operation does while it
// lets its client process window messages.
void HoldBusyWhileYielding(CSorcomApp& app, std::atomic<bool>& busy_set, uint32_t hold_ms) {
  TaskGuard guard(app.lock());
  BusyScope busy(app, BusyScope::kNoWait);
  busy_set = true;
  app.YieldingWait(hold_ms);
}

TEST(BusyFlag, ASecondClientWaitsForTheFlagToClear) {
  FrameFixture f;
  CSorcomApp& app = *f.app;
  std::atomic<bool> busy_set{false};
  std::thread first([&] { HoldBusyWhileYielding(app, busy_set, 300); });
  while (!busy_set) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto start = std::chrono::steady_clock::now();
  {
    TaskGuard guard(app.lock());
    app.BoundedWait();
    EXPECT_EQ(app.m_bBusy, 0);  // the first operation finished while we waited
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited, std::chrono::milliseconds(kBusyWaitMs));
  first.join();
}

TEST(BusyFlag, ASecondClientGoesAheadAfterTenSeconds) {
  FrameFixture f;
  CSorcomApp& app = *f.app;
  std::atomic<bool> busy_set{false};
  std::thread first([&] { HoldBusyWhileYielding(app, busy_set, kBusyWaitMs + 500); });
  while (!busy_set) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto start = std::chrono::steady_clock::now();
  {
    TaskGuard guard(app.lock());
    app.BoundedWait();
    EXPECT_EQ(app.m_bBusy, 1);  // still busy: the wait gave up
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(kBusyWaitMs));
  first.join();
  EXPECT_EQ(app.m_bBusy, 0);  // cleared on the way out of the first operation
}

TEST(BusyFlag, ClearedOnEveryWayOut) {
  FrameFixture f;
  CSorcomApp& app = *f.app;
  try {
    BusyScope busy(app, BusyScope::kWaitFirst);
    EXPECT_EQ(app.m_bBusy, 1);
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(app.m_bBusy, 0);
}

TEST(BusyFlag, ReenteringOnTheThreadThatHoldsItNeitherWaitsNorClearsIt) {
  // A notification handler or the message pump calling an export on the thread whose
  // operation holds the flag.
  FrameFixture f;
  CSorcomApp& app = *f.app;
  std::atomic<bool> other_got_in{false};
  std::thread other;
  {
    TaskGuard guard(app.lock());
    BusyScope outer(app, BusyScope::kNoWait);
    // Another client waiting for the library lock would get in at any wait that lets go.
    other = std::thread([&] {
      TaskGuard other_guard(app.lock());
      other_got_in = true;
    });
    {
      TaskGuard reentered(app.lock());
      BusyScope inner(app, BusyScope::kWaitFirst);
      EXPECT_EQ(app.m_bBusy, 1);
      { BusyScope innermost(app, BusyScope::kWaitFirst); }
      app.BoundedWait();
      EXPECT_EQ(app.m_bBusy, 1);
    }
    EXPECT_FALSE(other_got_in) << "the re-entered export waited for its own thread's flag";
    EXPECT_EQ(app.m_bBusy, 1) << "the outer operation lost its flag";
  }
  other.join();
  EXPECT_TRUE(other_got_in);
  EXPECT_EQ(app.m_bBusy, 0);
}

TEST(BusyFlag, AClientThatGaveUpWaitingLeavesTheFlagToItsHolderOnTheWayOut) {
  // The holder's operation outlasts the bounded wait: the second client goes ahead and
  // finishes first; the flag stays set until the holder's operation ends.
  FrameFixture f;
  CSorcomApp& app = *f.app;
  std::atomic<bool> busy_set{false};
  std::atomic<bool> second_done{false};
  bool busy_after_second = false;
  std::thread first([&] {
    TaskGuard guard(app.lock());
    BusyScope busy(app, BusyScope::kNoWait);
    busy_set = true;
    app.lock().WaitWhileReleased([&] { return second_done.load(); }, 60000);
    busy_after_second = app.m_bBusy == 1;
  });
  while (!busy_set) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  {
    TaskGuard guard(app.lock());
    // Stands for the ten seconds having passed: go ahead with the flag still set.
    BusyScope second(app, BusyScope::kNoWait);
  }
  {
    TaskGuard guard(app.lock());
    second_done = true;
    app.lock().NotifyChanged();
  }
  first.join();
  EXPECT_TRUE(busy_after_second);
  EXPECT_EQ(app.m_bBusy, 0);
}

TEST(ExitWork, SetsHaltAndEmptiesTheRegistries) {
  FrameFixture f;
  CSorcomApp& app = *f.app;
  app.ExitInstance();
  EXPECT_EQ(app.m_bHalt, 1);
  EXPECT_EQ(app.m_nScratchBanks, 0);
  EXPECT_EQ(app.m_nSynths, 0);
}

}  // namespace
}  // namespace sorcom
