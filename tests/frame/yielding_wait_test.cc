// The yielding wait against a scripted tick count: negative delays (sign-extended) only
// yield, whatever the tick, and positive ones wait their whole time across the wrap.
// Against a clock finer than its tick, a wait sleeps until the tick it needs begins and
// no longer; and the real platform says how long that is.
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

// A clock in microseconds behind a millisecond tick, both standing still except while the
// wait sleeps: each sleep the wait asks for moves the clock on by that much. `slept` is
// the whole time asked for. A wait that never asks the platform how long to sleep sees a
// tick that never moves and is stopped by the read limit.
class FineClockPlatform : public PosixPlatform {
 public:
  using PosixPlatform::PosixPlatform;
  void Set(uint64_t micros) {
    std::lock_guard<std::mutex> guard(mu_);
    clock_ = micros;
    slept_ = 0;
    reads_ = 0;
  }
  uint32_t GetTickCount() override {
    std::lock_guard<std::mutex> guard(mu_);
    if (++reads_ > ScriptedTickPlatform::kReadLimit) throw std::runtime_error("no end");
    return static_cast<uint32_t>(clock_ / 1000);
  }
  uint64_t MicrosecondsUntilTick(uint32_t target, uint32_t now) override {
    std::lock_guard<std::mutex> guard(mu_);
    const uint32_t left = target - now;
    if (left > 0x7FFFFFFFu) return 0;
    const uint64_t due = (clock_ / 1000 + (target - static_cast<uint32_t>(clock_ / 1000))) * 1000;
    const uint64_t sleep = due > clock_ ? due - clock_ : 0;
    clock_ += sleep;
    slept_ += sleep;
    return sleep;
  }
  uint64_t slept() {
    std::lock_guard<std::mutex> guard(mu_);
    return slept_;
  }

 private:
  std::mutex mu_;
  uint64_t clock_ = 0;
  uint64_t slept_ = 0;
  int reads_ = 0;
};

TEST(YieldingWaitClock, AWaitSleepsUntilTheTickItNeedsBeginsAndNoLonger) {
  struct Case {
    uint64_t clock_us;  // where the clock stands at the call
    uint32_t ms;
    uint64_t slept_us;  // until the tick reads start + ms + 1
  };
  const Case cases[] = {
      {5300, 0, 700},   // a wait of 0 ends when the tick next moves
      {5999, 0, 1},     // ... however near that is
      {5000, 0, 1000},  // ... or far
      {5300, 2, 2700},  // a longer wait: the rest of this millisecond and two more
      {(uint64_t{0xFFFFFFFF} * 1000) + 400, 1, 1600},  // across the wrap of the tick
  };
  testing::TempDir dir;
  FineClockPlatform platform(PosixPlatform::Options{dir.path(), dir.path()});
  CSorcomApp app(platform);
  app.InitInstance();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.clock_us) + " " + std::to_string(c.ms));
    platform.Set(c.clock_us);
    bool ended = true;
    try {
      TaskGuard guard(app.lock());
      app.YieldingWait(c.ms);
    } catch (const std::runtime_error&) {
      ended = false;
    }
    ASSERT_TRUE(ended) << "the wait never saw its tick";
    EXPECT_EQ(platform.slept(), c.slept_us);
  }
}

TEST(YieldingWaitClock, TheRealPlatformCountsTheTimeLeftToATick) {
  testing::TempDir dir;
  PosixPlatform platform(PosixPlatform::Options{dir.path(), dir.path()});
  using std::chrono::microseconds;
  using std::chrono::steady_clock;
  const auto micros = [](steady_clock::time_point t) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<microseconds>(t.time_since_epoch()).count());
  };
  // The next tick of the real clock: due where its millisecond begins, as seen from some
  // moment between the clock readings taken around the call.
  for (uint32_t ahead : {1u, 3u}) {
    SCOPED_TRACE(ahead);
    const uint64_t before = micros(steady_clock::now());
    const uint32_t now = static_cast<uint32_t>(before / 1000);
    const uint64_t left = platform.MicrosecondsUntilTick(now + ahead, now);
    const uint64_t after = micros(steady_clock::now());
    const uint64_t due = (before / 1000 + ahead) * 1000;
    EXPECT_LE(left, due - before);
    EXPECT_GE(left, due > after ? due - after : 0);
  }
  // Ticks already reached, and ticks that are not the real clock's.
  const uint32_t real = platform.GetTickCount();
  struct Case {
    uint32_t target, now;
    uint64_t left;
  };
  const Case cases[] = {{real, real + 5, 0},
                        {real - 0x80000000u, real, 0},
                        {1005, 1000, 5000},
                        {real + 0x40000000u + 7, real + 0x40000000u, 7000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.target) + " " + std::to_string(c.now));
    EXPECT_EQ(platform.MicrosecondsUntilTick(c.target, c.now), c.left);
  }
}

}  // namespace
}  // namespace sorcom
