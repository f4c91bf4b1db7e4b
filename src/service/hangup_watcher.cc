// See hangup_watcher.h.
#include "service/hangup_watcher.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "service/call_execution.h"

namespace sorcom::service {

void Watcher::Watch(const std::shared_ptr<Connection>& c) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (epoll_ < 0 && !Start()) return;
  const uint64_t id = ++next_id_;
  epoll_event event{};
  event.events = EPOLLRDHUP;  // the peer's end; hang-ups and errors are always reported
  event.data.u64 = id;
  if (epoll_ctl(epoll_, EPOLL_CTL_ADD, c->fd, &event) != 0) return;
  watched_[id] = c;
  ids_[c.get()] = id;
}

void Watcher::Forget(Connection& c) {
  std::lock_guard<std::mutex> guard(mutex_);
  auto it = ids_.find(&c);
  if (it == ids_.end()) return;
  watched_.erase(it->second);
  ids_.erase(it);
  epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
}

bool Watcher::Start() {
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) return false;
  try {
    std::thread([this] { Run(); }).detach();
  } catch (...) {
    close(epoll_);
    epoll_ = -1;
    return false;
  }
  return true;
}

void Watcher::Run() {
  epoll_event events[16];
  for (;;) {
    const int n = epoll_wait(epoll_, events, 16, -1);
    if (n < 0 && errno != EINTR) return;
    for (int i = 0; i < n; ++i) {
      std::shared_ptr<Connection> c;
      {
        std::lock_guard<std::mutex> guard(mutex_);
        // A copy: epoll_event is packed, so its field may not be bound as a reference.
        const uint64_t id = events[i].data.u64;
        auto it = watched_.find(id);
        if (it == watched_.end()) continue;
        c = it->second.lock();
        watched_.erase(it);
        if (c) {
          ids_.erase(c.get());
          epoll_ctl(epoll_, EPOLL_CTL_DEL, c->fd, nullptr);
        }
      }
      if (c) hung_up_(c);
    }
  }
}

namespace {

void HungUpDuringCall(const std::shared_ptr<Connection>& c) {
  bool running;
  {
    std::lock_guard<std::mutex> guard(c->mutex);
    running = c->executing;
  }
  // Between calls the connection's thread sees the end itself.
  if (running) MarkDead(*c);
}

}  // namespace

Watcher& TheWatcher() {
  static Watcher* watcher = new Watcher(&HungUpDuringCall);
  return *watcher;
}

}  // namespace sorcom::service
