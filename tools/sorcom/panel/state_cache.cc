// The shared state read (see state_cache.h).
#include "state_cache.h"

namespace sorcom_panel {

void StateCache::Get(std::function<void(StateText)> answer) {
  uint64_t start = 0;
  StateText now;
  bool at_once = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) {
      at_once = true;
    } else if (text_ && filled_ == generation_) {
      now = text_;
      at_once = true;
    } else {
      waiting_.push_back(Waiting{generation_, std::move(answer)});
      if (!reading_) {
        reading_ = true;
        start = generation_;
      }
    }
  }
  if (at_once) {
    answer(now);
    return;
  }
  if (start != 0) start_read_(start);
}

void StateCache::Stale() {
  std::lock_guard<std::mutex> lock(mu_);
  ++generation_;
}

void StateCache::Fill(uint64_t generation, StateText text) {
  std::vector<Waiting> answered;
  uint64_t again = 0;
  {
    std::lock_guard<std::mutex> lock(mu_);
    reading_ = false;
    if (closed_) return;
    if (text) {
      text_ = text;
      filled_ = generation;
    }
    std::vector<Waiting> still;
    for (Waiting& w : waiting_) {
      // A failed read answers everyone (with nothing): the page says so and asks again.
      (!text || w.generation <= generation ? answered : still).push_back(std::move(w));
    }
    waiting_.swap(still);
    if (!waiting_.empty()) {
      reading_ = true;
      again = generation_;
    }
  }
  for (Waiting& w : answered) w.answer(text);
  if (again != 0) start_read_(again);
}

void StateCache::Close() {
  std::vector<Waiting> answered;
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = true;
    answered.swap(waiting_);
  }
  for (Waiting& w : answered) w.answer(nullptr);
}

}  // namespace sorcom_panel
