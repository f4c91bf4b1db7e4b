// See task_lock.h.
#include "platform/task_lock.h"

#include <sys/prctl.h>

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
  std::unique_lock<std::mutex> guard(mutex_);
  if (depth_ > 0 && owner_ == std::this_thread::get_id()) {
    ++depth_;
    return;
  }
  TakeExclusive(guard, 1);
}

void TaskLock::Unlock() {
  if (t_shared_lock == this) {
    if (--t_shared_depth == 0) {
      t_shared_lock = nullptr;
      ReaderLeft();
    }
    return;
  }
  std::unique_lock<std::mutex> guard(mutex_);
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
  if (--depth_ == 0) {
    owner_ = std::thread::id();
    ++generation_;
    LockFreed();
    if (condition_waiters_ > 0) changed_cv_.notify_all();
  }
}

void TaskLock::LockShared() {
  if (t_shared_lock == this) {
    ++t_shared_depth;
    return;
  }
  // Without the mutex while no exclusive hold is held or asked for: the count goes up
  // first, then the flag is read; an exclusive request sets the flag first, then reads
  // the count. So one of the two always sees the other.
  if (!exclusive_.load()) {
    readers_.fetch_add(1);
    if (!exclusive_.load()) {
      t_shared_lock = this;
      t_shared_depth = 1;
      return;
    }
    ReaderLeft();
  }
  std::unique_lock<std::mutex> guard(mutex_);
  if (depth_ > 0 && owner_ == std::this_thread::get_id()) {
    ++depth_;
    return;
  }
  TakeShared(guard, 1);
}

void TaskLock::UnlockShared() { Unlock(); }

bool TaskLock::HeldByMe() const {
  if (t_shared_lock == this) return true;
  std::lock_guard<std::mutex> guard(mutex_);
  return depth_ > 0 && owner_ == std::this_thread::get_id();
}

void TaskLock::TakeExclusive(std::unique_lock<std::mutex>& guard, unsigned depth) {
  exclusive_.store(true);
  if (depth_ > 0 || readers_.load() > 0) {
    ++lock_waiters_;
    lock_cv_.wait(guard, [&] { return depth_ == 0 && readers_.load() == 0; });
    --lock_waiters_;
  }
  owner_ = std::this_thread::get_id();
  depth_ = depth;
}

void TaskLock::TakeShared(std::unique_lock<std::mutex>& guard, unsigned depth) {
  if (depth_ > 0 || lock_waiters_ > 0) {
    ++shared_waiters_;
    shared_cv_.wait(guard, [&] { return depth_ == 0 && lock_waiters_ == 0; });
    --shared_waiters_;
  }
  readers_.fetch_add(1);
  t_shared_lock = this;
  t_shared_depth = depth;
}

void TaskLock::DropShared(std::unique_lock<std::mutex>& guard) {
  (void)guard;
  t_shared_lock = nullptr;
  t_shared_depth = 0;
  if (readers_.fetch_sub(1) == 1 && lock_waiters_ > 0) lock_cv_.notify_one();
}

void TaskLock::ReaderLeft() {
  if (readers_.fetch_sub(1) == 1 && exclusive_.load()) {
    // An exclusive request may be waiting for this last reader: it tests the count with
    // the mutex held, so taking the mutex here orders this wake after its test.
    std::lock_guard<std::mutex> guard(mutex_);
    if (lock_waiters_ > 0) lock_cv_.notify_one();
  }
}

void TaskLock::LockFreed() {
  if (lock_waiters_ > 0) {
    lock_cv_.notify_one();
  } else {
    exclusive_.store(false);
    if (shared_waiters_ > 0) shared_cv_.notify_all();
  }
}

TaskLock::Hold TaskLock::ReleaseAll(std::unique_lock<std::mutex>& guard, bool changed) {
  Hold hold;
  if (t_shared_lock == this) {
    hold = {t_shared_depth, true};
    DropShared(guard);
    return hold;
  }
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) return hold;
  hold.depth = depth_;
  depth_ = 0;
  owner_ = std::thread::id();
  LockFreed();
  if (changed) {
    ++generation_;
    if (condition_waiters_ > 0) changed_cv_.notify_all();
  }
  return hold;
}

void TaskLock::Reacquire(std::unique_lock<std::mutex>& guard, Hold hold) {
  if (hold.depth == 0) return;
  if (hold.shared) {
    TakeShared(guard, hold.depth);
  } else {
    TakeExclusive(guard, hold.depth);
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
                                 std::chrono::microseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  TightTimer tight;
  return WaitUntil(ready, deadline);
}

bool TaskLock::WaitWhileReleased(const std::function<bool()>& ready, uint32_t timeout_ms) {
  return WaitUntil(ready, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms));
}

bool TaskLock::WaitUntil(const std::function<bool()>& ready,
                         std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> guard(mutex_);
  for (;;) {
    // `ready` reads library state, so it runs with the library lock held.
    guard.unlock();
    const bool ok = ready();
    guard.lock();
    if (ok) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    const uint64_t seen = generation_;
    const Hold hold = ReleaseAll(guard, /*changed=*/false);
    ++condition_waiters_;
    changed_cv_.wait_until(guard, deadline, [&] { return generation_ != seen; });
    --condition_waiters_;
    Reacquire(guard, hold);
  }
}

void TaskLock::ReleaseWhile(const std::function<void()>& blocking) {
  std::unique_lock<std::mutex> guard(mutex_);
  const Hold hold = ReleaseAll(guard, /*changed=*/true);
  guard.unlock();
  blocking();
  guard.lock();
  Reacquire(guard, hold);
}

void TaskLock::NotifyChanged() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ++generation_;
  }
  changed_cv_.notify_all();
}

}  // namespace sorcom
