// See task_lock.h.
#include "platform/task_lock.h"

#include <sys/prctl.h>

namespace sorcom {

void TaskLock::Lock() {
  std::unique_lock<std::mutex> guard(mutex_);
  const auto me = std::this_thread::get_id();
  if (depth_ > 0 && owner_ == me) {
    ++depth_;
    return;
  }
  cv_.wait(guard, [&] { return depth_ == 0; });
  owner_ = me;
  depth_ = 1;
}

void TaskLock::Unlock() {
  std::unique_lock<std::mutex> guard(mutex_);
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) return;
  if (--depth_ == 0) {
    owner_ = std::thread::id();
    ++generation_;
    guard.unlock();
    cv_.notify_all();
  }
}

bool TaskLock::HeldByMe() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return depth_ > 0 && owner_ == std::this_thread::get_id();
}

unsigned TaskLock::ReleaseAll(std::unique_lock<std::mutex>& guard, bool changed) {
  (void)guard;
  if (depth_ == 0 || owner_ != std::this_thread::get_id()) return 0;
  const unsigned depth = depth_;
  depth_ = 0;
  owner_ = std::thread::id();
  if (changed) ++generation_;
  cv_.notify_all();
  return depth;
}

void TaskLock::Reacquire(std::unique_lock<std::mutex>& guard, unsigned depth) {
  if (depth == 0) return;
  cv_.wait(guard, [&] { return depth_ == 0; });
  owner_ = std::this_thread::get_id();
  depth_ = depth;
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
    const unsigned depth = ReleaseAll(guard, /*changed=*/false);
    cv_.wait_until(guard, deadline, [&] { return generation_ != seen && depth_ == 0; });
    Reacquire(guard, depth);
  }
}

void TaskLock::ReleaseWhile(const std::function<void()>& blocking) {
  std::unique_lock<std::mutex> guard(mutex_);
  const unsigned depth = ReleaseAll(guard, /*changed=*/true);
  guard.unlock();
  blocking();
  guard.lock();
  Reacquire(guard, depth);
}

void TaskLock::NotifyChanged() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    ++generation_;
  }
  cv_.notify_all();
}

}  // namespace sorcom
