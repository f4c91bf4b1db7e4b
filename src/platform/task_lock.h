// The library lock: the stand-in for non-preemptive multitasking. Exactly one thread runs
// library code at a time. The owning thread may take the lock again (a notification
// handler that calls back into the library on the same thread). Other threads run library
// code only where the owner yields: ReleaseWhile gives up every level of the lock for the
// duration of a blocking wait and takes it back before returning.
//
// A call that only reads library state and never yields may take the lock shared instead:
// any number of such calls run side by side, never beside an exclusive holder. An
// exclusive request waiting keeps new shared holds out, so a stream of reads cannot
// starve a change. Inside a shared hold, Lock nests in that hold (the call's body takes
// its own guard); inside an exclusive hold, LockShared nests in the exclusive one.
//
// Waits block on a condition variable; nothing spins.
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

  // Gives the lock up entirely (every recursion level) and blocks until `ready` is true
  // or `timeout_ms` has passed, then takes the lock back at its former depth. `ready` is
  // evaluated with the lock held, each time another thread releases it, and once more at
  // the deadline. Returns the last value of `ready`. With no lock held it just waits.
  bool WaitWhileReleased(const std::function<bool()>& ready, uint32_t timeout_ms);
  // The same with a finer timeout, kept to the microsecond: the thread's timer slack is
  // lowered for the wait and restored after it.
  bool WaitWhileReleased(const std::function<bool()>& ready, std::chrono::microseconds timeout);

  // Gives the lock up entirely while `blocking` runs (a wait on something outside the
  // library: a reply from a synth, a prompt, the host's message pump), then takes it back.
  void ReleaseWhile(const std::function<void()>& blocking);

  // Wakes the threads blocked in WaitWhileReleased so they test their condition again.
  void NotifyChanged();

 private:
  // Gives up every level of the lock. `changed` says whether the releasing thread may have
  // changed library state since it took the lock: only then are the threads blocked in
  // WaitWhileReleased woken to test their conditions. A thread that only releases in order
  // to wait does not wake them, so two waiting threads never wake each other in turn.
  bool WaitUntil(const std::function<bool()>& ready,
                 std::chrono::steady_clock::time_point deadline);
  struct Hold {
    unsigned depth = 0;  // 0: none
    bool shared = false;
  };
  Hold ReleaseAll(std::unique_lock<std::mutex>& guard, bool changed);
  void Reacquire(std::unique_lock<std::mutex>& guard, Hold hold);
  // Blocks until nobody holds the lock, then takes it exclusively at `depth`.
  void TakeExclusive(std::unique_lock<std::mutex>& guard, unsigned depth);
  // Blocks until no exclusive hold is held or asked for, then takes a shared one.
  void TakeShared(std::unique_lock<std::mutex>& guard, unsigned depth);
  // Ends the calling thread's shared hold, with the mutex held.
  void DropShared(std::unique_lock<std::mutex>& guard);
  // A shared hold ended, without the mutex held: the last one wakes an exclusive waiter.
  void ReaderLeft();
  // With the mutex held, the exclusive hold just given up: wakes one exclusive waiter,
  // which is all that can take it (waking every waiter would have the rest queue up
  // again), or, when none waits, lets shared holds in again and wakes their waiters.
  void LockFreed();

  mutable std::mutex mutex_;
  std::condition_variable lock_cv_;     // threads waiting for an exclusive hold
  std::condition_variable shared_cv_;   // threads waiting for a shared hold
  std::condition_variable changed_cv_;  // threads in WaitWhileReleased, waiting for a change
  unsigned lock_waiters_ = 0;
  unsigned shared_waiters_ = 0;
  unsigned condition_waiters_ = 0;
  // Read without the mutex by shared holds; exclusive_ is changed with it held.
  std::atomic<unsigned> readers_{0};    // shared holds, and shared requests testing exclusive_
  std::atomic<bool> exclusive_{false};  // an exclusive hold is held or waited for
  std::thread::id owner_;
  unsigned depth_ = 0;
  uint64_t generation_ = 0;  // bumped when state may have changed: a full Unlock, a
                             // ReleaseWhile, NotifyChanged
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
