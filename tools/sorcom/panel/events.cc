// The panel's event feed (see events.h).
#include "events.h"

namespace sorcom_panel {
namespace {

constexpr size_t kKeptEvents = 512;
constexpr size_t kKeptStatus = 50;

}  // namespace

void EventHub::Publish(const std::string& type, nlohmann::json data) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (type == "status") {
      status_.push_back(data);
      if (status_.size() > kKeptStatus) status_.pop_front();
    }
    events_.push_back(Event{next_++, type, std::move(data)});
    if (events_.size() > kKeptEvents) events_.pop_front();
  }
  cv_.notify_all();
}

std::deque<Event> EventHub::WaitAfter(uint64_t after, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait_for(lock, timeout, [&] { return closed_ || next_ - 1 > after; });
  std::deque<Event> out;
  for (const Event& e : events_) {
    if (e.id > after) out.push_back(e);
  }
  return out;
}

uint64_t EventHub::Last() const {
  std::lock_guard<std::mutex> lock(mu_);
  return next_ - 1;
}

nlohmann::json EventHub::RecentStatus() const {
  std::lock_guard<std::mutex> lock(mu_);
  nlohmann::json out = nlohmann::json::array();
  for (const auto& s : status_) out.push_back(s);
  return out;
}

void EventHub::Close() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

bool EventHub::closed() const {
  std::lock_guard<std::mutex> lock(mu_);
  return closed_;
}

void EventHub::Attach() {
  std::lock_guard<std::mutex> lock(mu_);
  ++pages_;
}

void EventHub::Detach() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    --pages_;
  }
  cv_.notify_all();
}

void EventHub::WaitNoPages(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait_for(lock, timeout, [&] { return pages_ == 0; });
}

int EventHub::pages() const {
  std::lock_guard<std::mutex> lock(mu_);
  return pages_;
}

std::string FormatEvent(const Event& e) {
  return "id: " + std::to_string(e.id) + "\nevent: " + e.type +
         "\ndata: " + e.data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         "\n\n";
}

}  // namespace sorcom_panel
