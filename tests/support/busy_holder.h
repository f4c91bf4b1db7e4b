// Another client's long operation, for the tests of how exports treat the busy flag.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "frame/app.h"
#include "platform/task_lock.h"

namespace sorcom::testing {

// Another client's long operation: on its own thread it takes the busy flag without
// waiting and yields until told to let go or until `hold_ms` have passed; it notes that it
// is done (with the library lock held, so before anyone can see the flag clear) and clears
// the flag. The constructor returns once the flag is held.
class BusyHolder {
 public:
  BusyHolder(CSorcomApp& app, uint32_t hold_ms) : app_(app) {
    thread_ = std::thread([this, hold_ms] { Run(hold_ms); });
    std::unique_lock<std::mutex> lock(mu_);
    held_cv_.wait(lock, [this] { return held_; });
  }
  ~BusyHolder() {
    release_ = true;
    app_.lock().NotifyChanged();
    thread_.join();
  }
  bool done() const { return done_; }

 private:
  void Run(uint32_t hold_ms) {
    TaskGuard guard(app_.lock());
    BusyScope busy(app_, BusyScope::kNoWait);
    {
      std::lock_guard<std::mutex> lock(mu_);
      held_ = true;
    }
    held_cv_.notify_all();
    app_.lock().WaitWhileReleased([this] { return release_.load(); }, hold_ms);
    done_ = true;
  }

  CSorcomApp& app_;
  std::mutex mu_;
  std::condition_variable held_cv_;
  bool held_ = false;
  std::atomic<bool> release_{false};
  std::atomic<bool> done_{false};
  std::thread thread_;
};

}  // namespace sorcom::testing
