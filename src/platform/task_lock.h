// The library lock: the stand-in for non-preemptive multitasking. Exactly one thread runs
// library code at a time. The owning thread may take the lock again (a notification
// handler that calls back into the library on the same thread). Other threads run library
// code only where the owner yields: ReleaseWhile gives up every level of the lock for the
// duration of a blocking wait and takes it back before returning.
//
// A call that only reads library state and never yields may take the lock shared instead:
// any number of such calls run side by side, never beside an exclusive holder. Inside a
// shared hold, Lock nests in that hold (the call's body takes its own guard); inside an
// exclusive hold, LockShared nests in the exclusive one.
//
// Neither side starves the other, and neither waits long: an exclusive request keeps
// new shared requests out while it waits for the shared holds in progress to end, and
// when an exclusive hold ends, the shared requests that waited for it all go in before
// the next exclusive hold begins. So a shared request waits for at most one exclusive
// hold, and an exclusive request for the exclusive requests ahead of it and one round of
// shared holds each. Exclusive requests among themselves behave as a good mutex does: a
// thread that finds the lock free takes it at once, and a thread that finds it taken
// watches it for a few microseconds (well under what a wake costs) before it sleeps, so a
// busy lock never turns into a queue of threads each waiting to be woken in turn.
//
// Longer waits sleep in the kernel (futexes, a condition variable).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace sorcom {

class TaskLock {
 public:
  void Lock();
  void Unlock();
  void LockShared();
  void UnlockShared();
  // True for an exclusive or a shared hold of the calling thread.
  bool HeldByMe() const;

  // When a thread in WaitWhileReleased tests its condition again, besides once more at
  // its deadline:
  //  - kOnAnyRelease: each time another thread ends an exclusive hold (or yields from
  //    one), and at each NotifyChanged;
  //  - kOnNotice: for a condition that changes only where the change is announced with
  //    NotifyChanged. Each notice goes to one such waiter at a time: the one woken tests
  //    its condition and, when it holds, hands the notice on to the next one (when it does
  //    not, whoever makes it hold again announces that). So a notice wakes no crowd that
  //    would queue for the lock only to find the condition false again;
  //  - kAtDeadline: for a condition only time makes true.
  enum class Wake { kOnAnyRelease, kOnNotice, kAtDeadline };

  // Gives the lock up entirely (every recursion level) and blocks until `ready` is true
  // or `timeout_ms` has passed, then takes the lock back at its former depth. `ready` is
  // evaluated with the lock held, first, when `wake` says, and once more at the deadline.
  // Returns the last value of `ready`. With no lock held it just waits.
  bool WaitWhileReleased(const std::function<bool()>& ready, uint32_t timeout_ms,
                         Wake wake = Wake::kOnAnyRelease);
  // The same with a finer timeout, kept to the microsecond: the thread's timer slack is
  // lowered for the wait and restored after it.
  bool WaitWhileReleased(const std::function<bool()>& ready, std::chrono::microseconds timeout,
                         Wake wake = Wake::kOnAnyRelease);

  // A waiter's own wake-up, for a wait in line where only the first may go: a thread
  // that waits with one tests its condition again only when WakeWaiter names it (or at
  // its deadline), never at another thread's release or notice. A wake given while its
  // thread still holds the lock, before it waits, is not lost.
  class Waker {
   private:
    friend class TaskLock;
    std::condition_variable cv_;
    bool woken_ = false;  // under the lock's wait_mutex_
  };
  bool WaitWhileReleased(const std::function<bool()>& ready, uint32_t timeout_ms, Waker& waker);
  // Wakes the thread waiting with `waker` (or makes its next wait end at once).
  void WakeWaiter(Waker& waker);

  // Gives the lock up entirely while `blocking` runs (a wait on something outside the
  // library: a reply from a synth, a prompt, the host's message pump), then takes it back.
  void ReleaseWhile(const std::function<void()>& blocking);

  // Wakes the threads blocked in WaitWhileReleased so they test their condition again.
  void NotifyChanged();

 private:
  struct Hold {
    unsigned depth = 0;  // 0: none
    bool shared = false;
  };

  bool WaitUntil(const std::function<bool()>& ready, std::chrono::steady_clock::time_point deadline,
                 Wake wake, Waker* waker = nullptr);
  // Gives up every level of the calling thread's hold. `changed` says whether the thread
  // may have changed library state since it took the lock: only then are the threads
  // blocked in WaitWhileReleased woken to test their conditions. A thread that only
  // releases in order to wait does not wake them, so two waiting threads never wake each
  // other in turn.
  Hold ReleaseAll(bool changed);
  void Reacquire(Hold hold);

  void TakeExclusive(unsigned depth);
  void EndExclusive();
  void TakeShared(unsigned depth);
  void EndShared();
  // Wakes the threads in WaitWhileReleased that test their condition at any release,
  // when there are any.
  void Changed();
  // The waits of WaitUntil, with the lock given up: for a release that may have changed
  // state, and for a notice (true when one was taken).
  void WaitForRelease(std::chrono::steady_clock::time_point deadline, uint64_t seen);
  bool WaitForNotice(std::chrono::steady_clock::time_point deadline);
  // Hands a notice taken on to the next waiter for one.
  void PassNotice();

  // Both sides meet in `in_`: its low byte says whether an exclusive hold is held (or
  // waits for the shared holds ahead of it to end), which round it is, and who sleeps;
  // above it counts every shared request ever made, in steps of kSharedStep. `out_`
  // counts the shared holds that ended, in the same steps. A shared request counts
  // itself in and goes in at once unless an exclusive hold is there, else when that
  // hold's round is over. An exclusive request marks itself in `in_` in the same step
  // that reads the count, so it knows exactly which shared requests came before it and
  // waits until `out_` has caught up with them; those after it wait for its round.
  static constexpr uint32_t kExclusive = 1u << 0;
  static constexpr uint32_t kRound = 1u << 1;  // flips with every exclusive hold
  static constexpr uint32_t kExclusiveSleeps = 1u << 2;
  static constexpr uint32_t kSharedSleeps = 1u << 3;
  static constexpr uint32_t kSharedStep = 1u << 8;
  static constexpr uint32_t kFlags = kSharedStep - 1;
  alignas(64) std::atomic<uint32_t> in_{0};
  // The exclusive holder and its depth (the depth is touched by the holder alone).
  std::atomic<std::thread::id> owner_{};
  unsigned depth_ = 0;
  std::atomic<uint32_t> out_{0};
  std::atomic<bool> watchers_{false};  // an exclusive request watches the lock
  // While an exclusive request waits for shared holds to end: the `out_` it waits for,
  // with kDraining set, so the shared hold that brings `out_` there wakes it.
  std::atomic<uint64_t> drain_{0};
  static constexpr uint64_t kDraining = uint64_t{1} << 32;

  // The threads in WaitWhileReleased and what they wait for: `generation_` moves at
  // every release that may have changed state while such threads wait; `notices_` are
  // the notices not yet taken by a waiter for them (both under wait_mutex_).
  alignas(64) std::atomic<unsigned> condition_waiters_{0};  // those woken at any release
  std::atomic<unsigned> notice_waiters_{0};                 // those woken at notices only
  std::mutex wait_mutex_;
  std::condition_variable changed_cv_;
  std::condition_variable notice_cv_;
  uint64_t generation_ = 0;
  uint64_t notices_ = 0;
};

// Scoped hold of the library lock, taken by every export.
class TaskGuard {
 public:
  explicit TaskGuard(TaskLock& lock) : lock_(lock) { lock_.Lock(); }
  ~TaskGuard() { lock_.Unlock(); }
  TaskGuard(const TaskGuard&) = delete;
  TaskGuard& operator=(const TaskGuard&) = delete;

 private:
  TaskLock& lock_;
};

// Scoped shared hold, for a call that only reads library state and never yields.
class SharedTaskGuard {
 public:
  explicit SharedTaskGuard(TaskLock& lock) : lock_(lock) { lock_.LockShared(); }
  ~SharedTaskGuard() { lock_.UnlockShared(); }
  SharedTaskGuard(const SharedTaskGuard&) = delete;
  SharedTaskGuard& operator=(const SharedTaskGuard&) = delete;

 private:
  TaskLock& lock_;
};

}  // namespace sorcom
