// The yielding wait against a scripted tick count: negative delays (sign-extended) only
// yield, whatever the tick, and positive ones wait their whole time across the wrap.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "frame/app.h"
#include "platform/posix_platform.h"
#include "support/temp_dir.h"

namespace sorcom {
namespace {

// A tick that starts where the test says and moves `step` at every read. A wait that
// keeps reading it far longer than any pause needs is stopped with an exception, so a
// wait that would hang fails instead.
class ScriptedTickPlatform : public PosixPlatform {
 public:
  using PosixPlatform::PosixPlatform;
  static constexpr int kReadLimit = 1000;

  void Script(uint32_t start, uint32_t step) {
    std::lock_guard<std::mutex> guard(mu_);
    tick_ = start;
    step_ = step;
    reads_ = 0;
    first_ = last_ = start;
  }
  uint32_t GetTickCount() override {
    std::lock_guard<std::mutex> guard(mu_);
    if (++reads_ > kReadLimit) throw std::runtime_error("the wait does not end");
    const uint32_t now = tick_;
    if (reads_ == 1) first_ = now;
    last_ = now;
    tick_ += step_;
    return now;
  }
  int reads() {
    std::lock_guard<std::mutex> guard(mu_);
    return reads_;
  }
  uint32_t span() {  // the last tick read minus the first
    std::lock_guard<std::mutex> guard(mu_);
    return last_ - first_;
  }

 private:
  std::mutex mu_;
  uint32_t tick_ = 0;
  uint32_t step_ = 0;
  int reads_ = 0;
  uint32_t first_ = 0;
  uint32_t last_ = 0;
};

class YieldingWaitTest : public ::testing::Test {
 protected:
  YieldingWaitTest() : platform(PosixPlatform::Options{dir.path(), dir.path()}), app(platform) {
    app.InitInstance();
  }
  // Runs the wait with the lock held, as the library does, while another thread keeps
  // waking the lock's waiters so that a wait blocked for days looks at the tick again.
  // False when the wait had to be stopped.
  bool Wait(uint32_t ms) {
    std::atomic<bool> done{false};
    std::thread waker([&] {
      while (!done) {
        app.lock().NotifyChanged();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    bool ended = true;
    try {
      TaskGuard guard(app.lock());
      app.YieldingWait(ms);
    } catch (const std::runtime_error&) {
      ended = false;
    }
    done = true;
    waker.join();
    return ended;
  }

  testing::TempDir dir;
  ScriptedTickPlatform platform;
  CSorcomApp app;
};

TEST_F(YieldingWaitTest, ANegativeDelayOnlyYieldsWhateverTheTick) {
  // Ticks below the delay's size (after boot, after each wrap), far from it, and near the
  // wrap; the tick stands still, so any real wait would never end.
  for (const uint32_t tick : {0u, 1000u, 4999u, 5000u, 30000u, 0x7FFFFFFFu, 0xFFFFFF00u}) {
    for (const int32_t delay : {-1, -5000, -32768}) {
      SCOPED_TRACE(std::to_string(tick) + " " + std::to_string(delay));
      platform.Script(tick, 0);
      EXPECT_TRUE(Wait(static_cast<uint32_t>(delay)));
      EXPECT_LE(platform.reads(), 1);
    }
  }
}

TEST_F(YieldingWaitTest, APositiveDelayWaitsItsWholeTimeAcrossTheWrap) {
  for (const uint32_t start : {0u, 0x7FFFFFF0u, 0xFFFFFFE0u, 0xFFFFFFFFu}) {
    for (const uint32_t delay : {0u, 50u}) {
      SCOPED_TRACE(std::to_string(start) + " " + std::to_string(delay));
      platform.Script(start, 25);
      EXPECT_TRUE(Wait(delay));
      EXPECT_GT(platform.span(), delay);  // strictly past start + delay
    }
  }
}

}  // namespace
}  // namespace sorcom
