// See task_lock.h.
#include "platform/task_lock.h"

#include <linux/futex.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>

namespace sorcom {

namespace {

// The shared hold of the calling thread: which lock, and how many levels deep.
thread_local const TaskLock* t_shared_lock = nullptr;
thread_local unsigned t_shared_depth = 0;

}  // namespace

void TaskLock::Lock() {
  if (t_shared_lock == this) {
    ++t_shared_depth;
    return;
  }
  // Only this thread ever stores its own id here, so the test needs no ordering.
  if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    ++depth_;
    return;
  }
  TakeExclusive(1);
}

void TaskLock::Unlock() {
  if (t_shared_lock == this) {
    if (--t_shared_depth == 0) EndShared();
    return;
  }
  if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return;
  if (--depth_ == 0) {
    EndExclusive();
    Changed();
  }
}

void TaskLock::LockShared() {
  if (t_shared_lock == this) {
    ++t_shared_depth;
    return;
  }
  if (owner_.load(std::memory_order_relaxed) == std::this_thread::get_id()) {
    ++depth_;
    return;
  }
  TakeShared(1);
}

void TaskLock::UnlockShared() { Unlock(); }

bool TaskLock::HeldByMe() const {
  return t_shared_lock == this ||
         owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

namespace {

// Which sleepers a wake on `in_` is for.
constexpr uint32_t kWakeExclusive = 1;
constexpr uint32_t kWakeShared = 2;

// Sleeps while `word` still holds `expected` (and until woken for `which`); returns at
// once when it no longer does, and now and then for no reason: callers test again.
void FutexWait(std::atomic<uint32_t>& word, uint32_t expected, uint32_t which) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, expected,
          nullptr, nullptr, which);
}

void FutexWake(std::atomic<uint32_t>& word, int count, uint32_t which) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_BITSET_PRIVATE, count, nullptr,
          nullptr, which);
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// How long a thread waits awake before it sleeps. Holds of this lock last microseconds;
// a thread that sleeps at once takes far longer than that to be woken and run again (6 to
// 40 us on a loaded machine), and the lock stands idle meanwhile with every thread queued
// behind it waiting for that wake: a convoy. So, as a good mutex does, a waiter first
// watches for a short while, well under the cost of a wake, then sleeps. On a single CPU
// the holder cannot run while another thread watches, so nobody does.
std::chrono::nanoseconds SpinBudget() {
  static const std::chrono::nanoseconds budget = std::thread::hardware_concurrency() < 2
                                                     ? std::chrono::nanoseconds(0)
                                                     : std::chrono::microseconds(5);
  return budget;
}

// True once `done` is, within the budget; false when the budget ran out first.
template <typename Done>
bool WatchBriefly(Done&& done) {
  if (done()) return true;
  const std::chrono::nanoseconds budget = SpinBudget();
  if (budget.count() == 0) return false;
  const auto until = std::chrono::steady_clock::now() + budget;
  do {
    for (int i = 0; i < 16; ++i) CpuRelax();
    if (done()) return true;
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace

void TaskLock::TakeExclusive(unsigned depth) {
  uint32_t in = in_.load(std::memory_order_relaxed);
  // A thread that slept for the lock takes it marked as slept for, as a mutex does: other
  // sleepers may be behind it, and its release must wake one of them.
  bool slept = false;
  bool watched = false;
  for (;;) {
    if ((in & kExclusive) == 0) {
      const uint32_t mine = ((in ^ kRound) | kExclusive) | (slept ? kExclusiveSleeps : 0);
      if (in_.compare_exchange_weak(in, mine, std::memory_order_acquire,
                                    std::memory_order_relaxed)) {
        break;
      }
      continue;
    }
    if (!watched) {
      watched = true;
      // One exclusive request at a time watches; the others sleep at once, so the
      // watchers never crowd out the holder on a busy machine.
      if (watchers_.exchange(true, std::memory_order_acquire) == false) {
        WatchBriefly(
            [&] { return ((in = in_.load(std::memory_order_relaxed)) & kExclusive) == 0; });
        watchers_.store(false, std::memory_order_release);
        continue;
      }
    }
    if ((in & kExclusiveSleeps) == 0) {
      if (!in_.compare_exchange_weak(in, in | kExclusiveSleeps, std::memory_order_relaxed)) {
        continue;
      }
      in |= kExclusiveSleeps;
    }
    FutexWait(in_, in, kWakeExclusive);
    slept = true;
    in = in_.load(std::memory_order_relaxed);
  }
  // `in` is the word just before this hold marked itself: the shared requests it counts
  // came first, and this hold waits until each of them has ended.
  const uint32_t ahead = in & ~kFlags;
  if (!WatchBriefly([&] { return out_.load(std::memory_order_acquire) == ahead; })) {
    drain_.store(kDraining | ahead);
    for (;;) {
      const uint32_t out = out_.load();
      if (out == ahead) break;
      FutexWait(out_, out, FUTEX_BITSET_MATCH_ANY);
    }
    drain_.store(0, std::memory_order_relaxed);
  }
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  depth_ = depth;
}

void TaskLock::EndExclusive() {
  owner_.store(std::thread::id(), std::memory_order_relaxed);
  const uint32_t was =
      in_.fetch_and(~(kExclusive | kExclusiveSleeps | kSharedSleeps), std::memory_order_release);
  if ((was & kSharedSleeps) != 0) FutexWake(in_, INT_MAX, kWakeShared);
  if ((was & kExclusiveSleeps) != 0) FutexWake(in_, 1, kWakeExclusive);
}

void TaskLock::TakeShared(unsigned depth) {
  uint32_t in = in_.fetch_add(kSharedStep, std::memory_order_acquire) + kSharedStep;
  if ((in & kExclusive) != 0) {
    // Counted in already, so the next exclusive hold waits for this one; in once the
    // round of the exclusive hold that is there now is over.
    const uint32_t round = in & (kExclusive | kRound);
    WatchBriefly([&] {
      in = in_.load(std::memory_order_acquire);
      return (in & (kExclusive | kRound)) != round;
    });
    while ((in & (kExclusive | kRound)) == round) {
      if ((in & kSharedSleeps) == 0) {
        in = in_.fetch_or(kSharedSleeps, std::memory_order_acquire) | kSharedSleeps;
        continue;
      }
      FutexWait(in_, in, kWakeShared);
      in = in_.load(std::memory_order_acquire);
    }
  }
  t_shared_lock = this;
  t_shared_depth = depth;
}

void TaskLock::EndShared() {
  t_shared_lock = nullptr;
  t_shared_depth = 0;
  // An exclusive request publishes what it waits for, then reads `out_`; this counts
  // itself out, then reads what is waited for. So one of the two always sees the other.
  const uint32_t out = out_.fetch_add(kSharedStep) + kSharedStep;
  if (drain_.load() == (kDraining | out)) FutexWake(out_, 1, FUTEX_BITSET_MATCH_ANY);
}

void TaskLock::Changed() {
  // A thread in WaitWhileReleased counts itself in before it reads the generation and
  // lets the lock go, so an exclusive holder after it always sees it here.
  if (condition_waiters_.load() == 0) return;
  {
    std::lock_guard<std::mutex> guard(wait_mutex_);
    ++generation_;
  }
  changed_cv_.notify_all();
}

TaskLock::Hold TaskLock::ReleaseAll(bool changed) {
  Hold hold;
  if (t_shared_lock == this) {
    hold = {t_shared_depth, true};
    EndShared();
    return hold;
  }
  if (owner_.load(std::memory_order_relaxed) != std::this_thread::get_id()) return hold;
  hold.depth = depth_;
  depth_ = 0;
  EndExclusive();
  if (changed) Changed();
  return hold;
}

void TaskLock::Reacquire(Hold hold) {
  if (hold.depth == 0) return;
  if (hold.shared) {
    TakeShared(hold.depth);
  } else {
    TakeExclusive(hold.depth);
  }
}

namespace {

// Keeps the calling thread's timer slack at 1 ns while it lives, then gives the thread
// back its own. Linux lets a sleep of an ordinary thread end up to the slack (50 us by
// default) late; a pause that must end when the tick moves cannot afford that.
class TightTimer {
 public:
  TightTimer() : saved_(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
    if (saved_ > 1) prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  }
  ~TightTimer() {
    if (saved_ > 1) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(saved_), 0, 0, 0);
  }
  TightTimer(const TightTimer&) = delete;
  TightTimer& operator=(const TightTimer&) = delete;

 private:
  const int saved_;
};

}  // namespace

bool TaskLock::WaitWhileReleased(const std::function<bool()>& ready,
                                 std::chrono::microseconds timeout, Wake wake) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  TightTimer tight;
  return WaitUntil(ready, deadline, wake);
}

bool TaskLock::WaitWhileReleased(const std::function<bool()>& ready, uint32_t timeout_ms,
                                 Wake wake) {
  return WaitUntil(ready, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms),
                   wake);
}

bool TaskLock::WaitWhileReleased(const std::function<bool()>& ready, uint32_t timeout_ms,
                                 Waker& waker) {
  return WaitUntil(ready, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms),
                   Wake::kAtDeadline, &waker);
}

void TaskLock::WakeWaiter(Waker& waker) {
  {
    std::lock_guard<std::mutex> guard(wait_mutex_);
    waker.woken_ = true;
  }
  waker.cv_.notify_one();
}

bool TaskLock::WaitUntil(const std::function<bool()>& ready,
                         std::chrono::steady_clock::time_point deadline, Wake wake, Waker* waker) {
  // Counted in before the first look at the generation, so that every exclusive hold
  // released (and every notice given) after it is seen. A waiter with a waker of its own
  // is woken by nothing else.
  std::atomic<unsigned>* const waiters = waker != nullptr              ? nullptr
                                         : wake == Wake::kOnAnyRelease ? &condition_waiters_
                                         : wake == Wake::kOnNotice     ? &notice_waiters_
                                                                       : nullptr;
  if (waiters != nullptr) waiters->fetch_add(1);
  struct Leave {
    TaskLock& lock;
    std::atomic<unsigned>* waiters;
    ~Leave() {
      if (waiters == nullptr) return;
      std::lock_guard<std::mutex> guard(lock.wait_mutex_);
      // The last waiter for notices leaves none behind for the next one to find.
      if (waiters->fetch_sub(1) == 1 && waiters == &lock.notice_waiters_) lock.notices_ = 0;
    }
  } leave{*this, waiters};
  bool took_notice = false;
  for (;;) {
    uint64_t seen = 0;
    if (wake == Wake::kOnAnyRelease) {
      std::lock_guard<std::mutex> guard(wait_mutex_);
      seen = generation_;
    }
    // `ready` reads library state, so it runs with the library lock held.
    if (ready()) {
      if (took_notice) PassNotice();
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    const Hold hold = ReleaseAll(/*changed=*/false);
    if (waker != nullptr) {
      // A wake since the condition was last tested, even one given before the lock went,
      // ends this wait at once.
      std::unique_lock<std::mutex> guard(wait_mutex_);
      waker->cv_.wait_until(guard, deadline, [&] { return waker->woken_; });
      waker->woken_ = false;
      guard.unlock();
      Reacquire(hold);
      continue;
    }
    switch (wake) {
      case Wake::kOnAnyRelease:
        WaitForRelease(deadline, seen);
        break;
      case Wake::kOnNotice:
        took_notice = WaitForNotice(deadline);
        break;
      case Wake::kAtDeadline: {
        std::unique_lock<std::mutex> guard(wait_mutex_);
        changed_cv_.wait_until(guard, deadline, [] { return false; });
        break;
      }
    }
    Reacquire(hold);
  }
}

void TaskLock::WaitForRelease(std::chrono::steady_clock::time_point deadline, uint64_t seen) {
  std::unique_lock<std::mutex> guard(wait_mutex_);
  changed_cv_.wait_until(guard, deadline, [&] { return generation_ != seen; });
}

bool TaskLock::WaitForNotice(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> guard(wait_mutex_);
  if (!notice_cv_.wait_until(guard, deadline, [&] { return notices_ > 0; })) return false;
  --notices_;
  return true;
}

void TaskLock::PassNotice() {
  if (notice_waiters_.load() < 2) return;  // nobody but this one
  {
    std::lock_guard<std::mutex> guard(wait_mutex_);
    ++notices_;
  }
  notice_cv_.notify_one();
}

void TaskLock::ReleaseWhile(const std::function<void()>& blocking) {
  const Hold hold = ReleaseAll(/*changed=*/true);
  struct TakeBack {
    TaskLock& lock;
    Hold hold;
    ~TakeBack() { lock.Reacquire(hold); }
  } take_back{*this, hold};
  blocking();
}

void TaskLock::NotifyChanged() {
  // As in Changed: a waiter counted itself in before it let the lock go.
  const bool any_release = condition_waiters_.load() > 0;
  const bool notice = notice_waiters_.load() > 0;
  if (!any_release && !notice) return;
  {
    std::lock_guard<std::mutex> guard(wait_mutex_);
    if (any_release) ++generation_;
    if (notice) ++notices_;
  }
  if (any_release) changed_cv_.notify_all();
  if (notice) notice_cv_.notify_one();
}

}  // namespace sorcom
