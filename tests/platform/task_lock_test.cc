// The library lock: re-entry on the owning thread, exclusion of other threads, and the
// release while a wait blocks.
#include "platform/task_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <utility>
#include <vector>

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

// A wait for a condition that only changes where the change is announced tests it again
// at each notice, not at every release of another thread.
TEST(TaskLock, AWaitForNoticesIgnoresPlainReleasesAndEndsAtANotice) {
  TaskLock lock;
  std::atomic<int> checks{0};
  std::atomic<bool> flag{false};
  std::atomic<bool> waiting{false};
  std::thread other([&] {
    while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 100; ++i) {
      TaskGuard guard(lock);  // a release that announces nothing
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TaskGuard guard(lock);
    EXPECT_EQ(checks.load(), 1);
    flag = true;
    lock.NotifyChanged();
  });
  TaskGuard guard(lock);
  const bool ready = lock.WaitWhileReleased(
      [&] {
        ++checks;
        waiting = true;
        return flag.load();
      },
      5000, TaskLock::Wake::kOnNotice);
  EXPECT_TRUE(ready);
  EXPECT_EQ(checks.load(), 2);
  other.join();
}

// A notice wakes one waiter for notices; it tests its condition and, when that holds,
// hands the notice on, so a crowd never wakes at once only to find the condition false.
TEST(TaskLock, ANoticeWakesOneWaiterWhichHandsItOnWhenItsConditionHolds) {
  TaskLock lock;
  std::atomic<int> checks{0};
  std::atomic<bool> go{false};
  constexpr int kWaiters = 4;
  std::vector<std::thread> waiters;
  std::atomic<int> ready_count{0};
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      TaskGuard guard(lock);
      const bool ok = lock.WaitWhileReleased(
          [&] {
            ++checks;
            return go.load();
          },
          5000, TaskLock::Wake::kOnNotice);
      if (ok) ++ready_count;
    });
  }
  while (checks.load() < kWaiters) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  {
    TaskGuard guard(lock);
    lock.NotifyChanged();  // the condition is still false
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(checks.load(), kWaiters + 1);
  {
    TaskGuard guard(lock);
    go = true;
    lock.NotifyChanged();
  }
  for (std::thread& t : waiters) t.join();
  EXPECT_EQ(ready_count.load(), kWaiters);
  EXPECT_EQ(checks.load(), 2 * kWaiters + 1);
}

// A wait with a waker of its own: releases and notices leave it asleep; a wake names it,
// and a wake given while its thread still held the lock ends the wait that follows.
TEST(TaskLock, AWaitWithAWakerEndsOnlyWhenWoken) {
  TaskLock lock;
  TaskLock::Waker waker;
  std::atomic<int> checks{0};
  std::atomic<bool> flag{false};
  std::atomic<bool> waiting{false};
  std::thread other([&] {
    while (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 100; ++i) {
      TaskGuard guard(lock);
      lock.NotifyChanged();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TaskGuard guard(lock);
    EXPECT_EQ(checks.load(), 1);
    flag = true;
    lock.WakeWaiter(waker);
  });
  {
    TaskGuard guard(lock);
    EXPECT_TRUE(lock.WaitWhileReleased(
        [&] {
          ++checks;
          waiting = true;
          return flag.load();
        },
        5000, waker));
    EXPECT_EQ(checks.load(), 2);
  }
  other.join();

  // Woken before the wait, while this thread held the lock: the condition is tested again
  // at once instead of at the deadline.
  TaskGuard guard(lock);
  bool second_look = false;
  lock.WakeWaiter(waker);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(
      lock.WaitWhileReleased([&] { return std::exchange(second_look, true); }, 60000, waker));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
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

// When an exclusive hold ends, the shared requests that waited for it go in before the
// exclusive request queued behind them, so a read never waits for more than one change.
TEST(TaskLock, SharedRequestsWaitingForAHoldGoInBeforeTheNextExclusiveOne) {
  TaskLock lock;
  std::atomic<int> order{0};
  std::atomic<int> reader_at{-1}, second_writer_at{-1};
  std::atomic<bool> second_writer_in{false};
  lock.Lock();
  std::thread reader([&] {
    SharedTaskGuard guard(lock);
    reader_at = order++;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(second_writer_in);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::thread second_writer([&] {
    TaskGuard guard(lock);
    second_writer_in = true;
    second_writer_at = order++;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  lock.Unlock();
  reader.join();
  second_writer.join();
  EXPECT_EQ(reader_at, 0);
  EXPECT_EQ(second_writer_at, 1);
}

// Many threads at once, each taking the lock in every way it can be taken: exclusive
// (nested, yielding from it, waiting in it), shared (nested, yielding), shared inside
// exclusive. No exclusive holder ever sees another holder, no shared holder ever sees an
// exclusive one, and what the exclusive holders count under the lock adds up.
TEST(TaskLock, ManyThreadsTakingItEveryWayNeverOverlapAnExclusiveHold) {
  TaskLock lock;
  std::atomic<int> exclusive_in{0}, shared_in{0};
  std::atomic<int> overlaps{0};
  long counted = 0;  // changed only under an exclusive hold
  constexpr int kThreads = 12;
  constexpr int kRounds = 3000;
  auto exclusive_body = [&] {
    if (exclusive_in.fetch_add(1) != 0 || shared_in.load() != 0) ++overlaps;
    ++counted;
    exclusive_in.fetch_sub(1);
  };
  auto shared_body = [&] {
    shared_in.fetch_add(1);
    if (exclusive_in.load() != 0) ++overlaps;
    volatile long seen = counted;  // a read beside other reads, never beside a change
    (void)seen;
    shared_in.fetch_sub(1);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        switch ((i + t) % 6) {
          case 0: {
            TaskGuard guard(lock);
            exclusive_body();
            break;
          }
          case 1: {
            TaskGuard outer(lock);
            TaskGuard inner(lock);
            exclusive_body();
            lock.ReleaseWhile([] { std::this_thread::yield(); });
            exclusive_body();
            break;
          }
          case 2: {
            TaskGuard guard(lock);
            lock.WaitWhileReleased([] { return false; }, std::chrono::microseconds(20));
            exclusive_body();
            break;
          }
          case 3: {
            SharedTaskGuard guard(lock);
            TaskGuard nested(lock);
            shared_body();
            break;
          }
          case 4: {
            SharedTaskGuard guard(lock);
            shared_body();
            lock.ReleaseWhile([] { std::this_thread::yield(); });
            shared_body();
            break;
          }
          default: {
            TaskGuard outer(lock);
            SharedTaskGuard inner(lock);
            exclusive_body();
            break;
          }
        }
        EXPECT_FALSE(lock.HeldByMe());
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  // Per thread and cycle of six: cases 0, 2 and 5 count once, case 1 twice.
  EXPECT_EQ(counted, static_cast<long>(kThreads) * kRounds / 6 * 5);
}

// Neither side starves: an exclusive request gets in while other threads keep shared
// holds going without a pause, and a shared request gets in while other threads keep
// taking the lock exclusively without a pause.
TEST(TaskLock, NeitherSideStarvesTheOther) {
  for (const bool readers_busy : {true, false}) {
    SCOPED_TRACE(readers_busy ? "busy readers" : "busy writers");
    TaskLock lock;
    std::atomic<bool> done{false};
    std::vector<std::thread> busy;
    for (int t = 0; t < 6; ++t) {
      busy.emplace_back([&] {
        while (!done) {
          if (readers_busy) {
            SharedTaskGuard guard(lock);
          } else {
            TaskGuard guard(lock);
          }
        }
      });
    }
    int got_in = 0;
    for (int i = 0; i < 200; ++i) {
      if (readers_busy) {
        TaskGuard guard(lock);
        ++got_in;
      } else {
        SharedTaskGuard guard(lock);
        ++got_in;
      }
    }
    done = true;
    for (std::thread& t : busy) t.join();
    EXPECT_EQ(got_in, 200);
  }
}

}  // namespace
}  // namespace sorcom
