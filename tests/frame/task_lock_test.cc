// The library lock: re-entry on the owning thread, exclusion of other threads, and the
// release while a wait blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/task_lock.h"

namespace sorcom {
namespace {

TEST(TaskLock, OwnerReentersOthersWait) {
  TaskLock lock;
  lock.Lock();
  lock.Lock();  // a notification handler calling back on the same thread
  EXPECT_TRUE(lock.HeldByMe());
  std::atomic<bool> entered{false};
  std::thread other([&] {
    TaskGuard guard(lock);
    entered = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);
  lock.Unlock();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered);  // still held once
  lock.Unlock();
  other.join();
  EXPECT_TRUE(entered);
}

TEST(TaskLock, AWaitReleasesEveryLevelAndTakesThemBack) {
  TaskLock lock;
  TaskGuard outer(lock);
  TaskGuard inner(lock);
  std::atomic<int> state{0};
  std::thread other([&] {
    TaskGuard guard(lock);  // gets in only while the owner waits
    state = 1;
  });
  const bool ready = lock.WaitWhileReleased([&] { return state.load() == 1; }, 5000);
  EXPECT_TRUE(ready);
  EXPECT_TRUE(lock.HeldByMe());
  other.join();
}

TEST(TaskLock, WaitGivesUpAtItsTimeout) {
  TaskLock lock;
  TaskGuard guard(lock);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(lock.WaitWhileReleased([] { return false; }, 100));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_TRUE(lock.HeldByMe());
}

TEST(TaskLock, ReleaseWhileLetsAnotherThreadRunLibraryCode) {
  TaskLock lock;
  TaskGuard guard(lock);
  std::atomic<bool> ran{false};
  lock.ReleaseWhile([&] {
    std::thread other([&] {
      TaskGuard g(lock);
      ran = true;
    });
    other.join();
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(lock.HeldByMe());
}

TEST(TaskLock, TwoWaitingThreadsDoNotWakeEachOtherInTurn) {
  TaskLock lock;
  std::atomic<int> a_checks{0};
  std::atomic<int> b_checks{0};
  auto waiter = [&lock](std::atomic<int>& checks) {
    TaskGuard guard(lock);
    lock.WaitWhileReleased([&] { ++checks; return false; }, 300);
  };
  std::thread a(waiter, std::ref(a_checks));
  std::thread b(waiter, std::ref(b_checks));
  a.join();
  b.join();
  // Each condition is tested on entry, at the deadline, and once for each time the other
  // thread left the lock for good; a waiter that woke the other at every release would
  // test it thousands of times.
  EXPECT_LE(a_checks.load(), 4);
  EXPECT_LE(b_checks.load(), 4);
}

TEST(TaskLock, AChangeNoticeWakesAWaiter) {
  TaskLock lock;
  std::atomic<bool> flag{false};
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    TaskGuard guard(lock);
    flag = true;
    lock.NotifyChanged();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // still holding the lock
  });
  TaskGuard guard(lock);
  EXPECT_TRUE(lock.WaitWhileReleased([&] { return flag.load(); }, 5000));
  setter.join();
}

}  // namespace
}  // namespace sorcom
