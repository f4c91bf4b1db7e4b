// The panel's live feed: every notification, prompt and bank change becomes a numbered
// event that each open page receives through server-sent events. The last events are
// kept so that a page that reconnects (Last-Event-ID) misses nothing that is still held,
// and the recent status texts are kept for the status pane of a page opened later.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace sorcom_panel {

struct Event {
  uint64_t id = 0;
  std::string type;
  nlohmann::json data;
};

class EventHub {
 public:
  // Adds an event and wakes every waiting page.
  void Publish(const std::string& type, nlohmann::json data);
  // Waits until an event after `after` exists, the timeout passes or the hub is closed.
  // Returns the events after `after` (empty on timeout).
  std::deque<Event> WaitAfter(uint64_t after, std::chrono::milliseconds timeout);
  // The id of the newest event (0 when none).
  uint64_t Last() const;
  // The recent status texts, oldest first.
  nlohmann::json RecentStatus() const;
  // Ends every wait; later waits return at once.
  void Close();
  bool closed() const;

  // Pages with an open feed.
  void Attach();
  void Detach();
  int pages() const;
  // Waits until no page has an open feed, or the timeout passes.
  void WaitNoPages(std::chrono::milliseconds timeout);

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Event> events_;
  std::deque<nlohmann::json> status_;
  uint64_t next_ = 1;
  bool closed_ = false;
  int pages_ = 0;
};

// One event in the text/event-stream format.
std::string FormatEvent(const Event& e);

}  // namespace sorcom_panel
