// The panel's live feed: every notification, prompt and bank change becomes a numbered
// event, written once as a JSON text {"id", "type", "data"} and handed to every open page
// (each page's live connection is a sink here). The last events are kept, so a page that
// connects again after a short break (it says the last id it saw) misses nothing still
// kept; the recent status lines are kept for the status pane of a page opened later.
// Closing the hub sends every page the "ended" event and takes no page after it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace sorcom_panel {

using EventText = std::shared_ptr<const std::string>;
// Called with the hub's lock held: it must only queue the text.
using EventSink = std::function<void(const EventText&)>;

class EventHub {
 public:
  // Adds an event and hands it to every page. Returns its id.
  uint64_t Publish(const std::string& type, nlohmann::json data);
  // A page from now on: the kept events after `after` are handed to `sink` first (none for
  // a new page, whose `after` is 0). Returns the page's id, or 0 when the hub is closed
  // (the sink then got the "ended" event only).
  uint64_t Attach(EventSink sink, uint64_t after);
  void Detach(uint64_t page);
  int pages() const;
  // The id of the newest event (0 when none).
  uint64_t Last() const;
  // The recent status lines, oldest first: {op, label, text, state, error} (op 0 for a
  // status text of no operation of the panel's).
  nlohmann::json RecentStatus() const;
  // Sends "ended" to every page; later attaches get only that.
  void Close();
  bool closed() const;
  // The "ended" event once the hub is closed (null before).
  EventText ended() const;

 private:
  EventText Text(uint64_t id, const std::string& type, const nlohmann::json& data) const;

  mutable std::mutex mu_;
  std::deque<std::pair<uint64_t, EventText>> kept_;
  std::deque<nlohmann::json> status_;
  void KeepLine(uint64_t id, const std::string& type, const nlohmann::json& data);
  std::map<uint64_t, EventSink> sinks_;
  uint64_t next_ = 1;
  uint64_t next_page_ = 1;
  bool closed_ = false;
  EventText ended_;
};

}  // namespace sorcom_panel
