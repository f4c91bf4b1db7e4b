// The panel's event feed (see events.h).
#include "events.h"

namespace sorcom_panel {
namespace {

// A page that falls further behind than this gets a gap: after 600 events ids 89 to 600 are held,
// so asking for those after 50 starts at 89.
constexpr size_t kKeptEvents = 512;
// Held apart from the events, so that a run of progress events cannot push the status texts out.
constexpr size_t kKeptStatus = 50;

}  // namespace

void EventHub::KeepLine(uint64_t id, const std::string& type, const nlohmann::json& data) {
  const uint64_t op = type == "op" ? id : data.value("op", uint64_t{0});
  if (type != "op" && type != "status" && type != "op_done") return;
  nlohmann::json* line = nullptr;
  if (op != 0) {
    for (auto& l : status_) {
      if (l.value("op", uint64_t{0}) == op) line = &l;
    }
  }
  if (line == nullptr) {
    if (type == "op_done") return;  // its line is no longer kept
    status_.push_back(nlohmann::json{{"op", op}});
    if (status_.size() > kKeptStatus) status_.pop_front();
    line = &status_.back();
  }
  for (const char* key : {"label", "text", "state", "error"}) {
    if (data.contains(key)) (*line)[key] = data[key];
  }
}

EventText EventHub::Text(uint64_t id, const std::string& type, const nlohmann::json& data) const {
  const nlohmann::json e{{"id", id}, {"type", type}, {"data", data}};
  return std::make_shared<const std::string>(
      e.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

uint64_t EventHub::Publish(const std::string& type, nlohmann::json data) {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return 0;
  const uint64_t id = next_++;
  KeepLine(id, type, data);
  EventText text = Text(id, type, data);
  kept_.emplace_back(id, text);
  if (kept_.size() > kKeptEvents) kept_.pop_front();
  for (auto& [page, sink] : sinks_) sink(text);
  return id;
}

uint64_t EventHub::Attach(EventSink sink, uint64_t after) {
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) {
    sink(ended_);
    return 0;
  }
  for (const auto& [id, text] : kept_) {
    if (after != 0 && id > after) sink(text);
  }
  const uint64_t page = next_page_++;
  sinks_.emplace(page, std::move(sink));
  return page;
}

void EventHub::Detach(uint64_t page) {
  std::lock_guard<std::mutex> lock(mu_);
  sinks_.erase(page);
}

int EventHub::pages() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(sinks_.size());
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
  std::lock_guard<std::mutex> lock(mu_);
  if (closed_) return;
  closed_ = true;
  ended_ = Text(next_++, "ended", nlohmann::json::object());
  for (auto& [page, sink] : sinks_) sink(ended_);
  sinks_.clear();
}

EventText EventHub::ended() const {
  std::lock_guard<std::mutex> lock(mu_);
  return ended_;
}

bool EventHub::closed() const {
  std::lock_guard<std::mutex> lock(mu_);
  return closed_;
}

}  // namespace sorcom_panel
