// The library lock: re-entry on the owning thread, exclusion of other threads, and the
// release while a wait blocks.
#include "platform/task_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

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
    lock.WaitWhileReleased(
        [&] {
          ++checks;
          return false;
        },
        300);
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

// Shared holds: readers run side by side, a writer waits for them, and a writer that
// waits keeps new readers out.
TEST(TaskLock, SharedHoldsRunTogetherAndKeepAnExclusiveHoldOut) {
  TaskLock lock;
  std::promise<void> second_in;
  std::atomic<bool> writer_in{false};
  std::thread first([&] {
    SharedTaskGuard guard(lock);
    TaskGuard nested(lock);  // the call's body takes its own guard: nests in the shared hold
    EXPECT_TRUE(lock.HeldByMe());
    // Does not return until a second reader got in beside this one.
    EXPECT_EQ(second_in.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(writer_in);
  });
  std::thread second([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SharedTaskGuard guard(lock);
    second_in.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(writer_in);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  {
    TaskGuard guard(lock);
    writer_in = true;
  }
  first.join();
  second.join();
  EXPECT_TRUE(writer_in);
  EXPECT_FALSE(lock.HeldByMe());
}

TEST(TaskLock, AWaitingExclusiveHoldKeepsNewSharedHoldsOut) {
  TaskLock lock;
  std::atomic<int> order{0};
  std::atomic<int> writer_at{-1}, late_reader_at{-1};
  std::thread reader([&] {
    SharedTaskGuard guard(lock);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::thread writer([&] {
    TaskGuard guard(lock);
    writer_at = order++;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::thread late_reader([&] {
    SharedTaskGuard guard(lock);
    late_reader_at = order++;
  });
  reader.join();
  writer.join();
  late_reader.join();
  EXPECT_EQ(writer_at, 0);
  EXPECT_EQ(late_reader_at, 1);
}

TEST(TaskLock, SharedInsideExclusiveNestsAndAYieldingReaderLetsAWriterIn) {
  TaskLock lock;
  {
    TaskGuard outer(lock);
    SharedTaskGuard inner(lock);  // a read made inside a notification of an operation
    EXPECT_TRUE(lock.HeldByMe());
  }
  EXPECT_FALSE(lock.HeldByMe());
  SharedTaskGuard guard(lock);
  std::atomic<bool> ran{false};
  lock.ReleaseWhile([&] {
    std::thread writer([&] {
      TaskGuard g(lock);
      ran = true;
    });
    writer.join();
  });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(lock.HeldByMe());
}

}  // namespace
}  // namespace sorcom
