// The library lock: the stand-in for non-preemptive multitasking. Exactly one thread runs
// library code at a time. The owning thread may take the lock again (a notification
// handler that calls back into the library on the same thread). Other threads run library
// code only where the owner yields: ReleaseWhile gives up every level of the lock for the
// duration of a blocking wait and takes it back before returning.
//
// Waits block on a condition variable; nothing spins.
#pragma once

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
  unsigned ReleaseAll(std::unique_lock<std::mutex>& guard, bool changed);
  void Reacquire(std::unique_lock<std::mutex>& guard, unsigned depth);

  mutable std::mutex mutex_;
  std::condition_variable cv_;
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

}  // namespace sorcom
