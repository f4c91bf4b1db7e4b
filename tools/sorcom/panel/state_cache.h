// The state the pages show, read once for all of them: the answer to every page's "what is
// there now" is the last read while nothing changed since (a change by the panel, a
// notification, or the watcher seeing another program's change marks it stale), and while
// it is stale, every page that asks waits for the one read under way, or the one started
// for it. So fifty pages reloading after one change cost one read of the banks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sorcom_panel {

using StateText = std::shared_ptr<const std::string>;

class StateCache {
 public:
  // `start_read` queues a read that ends with Fill (it runs elsewhere, later).
  explicit StateCache(std::function<void(uint64_t generation)> start_read)
      : start_read_(std::move(start_read)) {}

  // Calls `answer` with the current state: at once when it is fresh, else after the next
  // read ends (an empty text when that read failed).
  void Get(std::function<void(StateText)> answer);
  // What was read is no longer current.
  void Stale();
  // A read started at `generation` ended with `text` (null: it failed). It answers the
  // pages that asked before it started; those that asked after a later change wait for
  // the read that follows.
  void Fill(uint64_t generation, StateText text);
  // Answers every waiting page with an empty text; no read is started any more.
  void Close();

 private:
  std::mutex mu_;
  std::function<void(uint64_t)> start_read_;
  uint64_t generation_ = 1;  // raised by every Stale
  uint64_t filled_ = 0;      // the generation of `text_`
  bool reading_ = false;
  bool closed_ = false;
  StateText text_;
  struct Waiting {
    uint64_t generation;  // what was current when the page asked
    std::function<void(StateText)> answer;
  };
  std::vector<Waiting> waiting_;
};

}  // namespace sorcom_panel
