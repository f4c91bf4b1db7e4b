// The hang-up watcher on its own: a watched connection whose peer hangs up is reported
// once, and one forgotten before is not reported at all.
#include "service/hangup_watcher.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace sorcom::service {
namespace {

struct Reports {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<const Connection*> seen;
};

TEST(HangUpWatcher, ReportsEachWatchedConnectionWhosePeerHangsUp) {
  auto reports = std::make_shared<Reports>();
  // Never destroyed: its thread runs for the rest of the process.
  auto* watcher = new Watcher([reports](const std::shared_ptr<Connection>& c) {
    std::lock_guard<std::mutex> guard(reports->mutex);
    reports->seen.push_back(c.get());
    reports->cv.notify_all();
  });
  int kept[2], forgotten[2], hung[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, kept), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, forgotten), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, hung), 0);
  auto alive = std::make_shared<Connection>(kept[0]);
  auto dropped = std::make_shared<Connection>(forgotten[0]);
  auto ended = std::make_shared<Connection>(hung[0]);
  watcher->Watch(alive);
  watcher->Watch(dropped);
  watcher->Watch(ended);
  watcher->Forget(*dropped);
  close(forgotten[1]);
  close(hung[1]);
  {
    std::unique_lock<std::mutex> guard(reports->mutex);
    ASSERT_TRUE(reports->cv.wait_for(guard, std::chrono::seconds(30),
                                     [&] { return !reports->seen.empty(); }));
  }
  // The forgotten connection hung up first; only the watched one is reported.
  std::lock_guard<std::mutex> guard(reports->mutex);
  EXPECT_EQ(reports->seen, std::vector<const Connection*>{ended.get()});
  close(kept[1]);
}

}  // namespace
}  // namespace sorcom::service
