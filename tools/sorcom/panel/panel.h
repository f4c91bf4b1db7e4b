// sorcom panel: the control panel in the browser, served from the tool's process on
// 127.0.0.1 only. The panel is the site its server serves (http_server.h): the page's
// files, the API's routes (routes.cc, each naming its handler, every handler a call of the
// core shared with the CLI) and the live feed. Library calls run on one library thread;
// the state every page shows is read once per change (state_cache.h); a watcher notices
// changes made by other programs and tells the open pages.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "command.h"
#include "events.h"
#include "guard.h"
#include "http_server.h"
#include "operations.h"
#include "state_cache.h"
#include "state_view.h"
#include "uploads.h"
#include "worker.h"

namespace sorcom_panel {

class Panel : public Site {
 public:
  // `state_directory`: the tool's state directory (uploads, saved banks, the audio store,
  // the kept controls).
  Panel(sorcom_tool::Context& ctx, std::string state_directory);
  ~Panel() override;
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  // Binds 127.0.0.1:`port` (0: any free port); false with the reason in *error.
  bool Bind(int port, std::string* error);
  int port() const { return server_.port(); }
  // The address with the token in its fragment, to open in a browser.
  std::string Url() const;
  // Serves until RequestQuit (the page's Quit, Ctrl-C), then tells the pages and stops.
  void Serve();
  void RequestQuit();

  // Site.
  const Guard& guard() const override { return *guard_; }
  EventHub& hub() override { return hub_; }
  void Handle(const Route& route, Request request, std::function<void(Reply)> done) override;
  std::unique_ptr<Uploads::Incoming> StartUpload(const Request& head) override;

  // For the handlers.
  sorcom_tool::Context& ctx() { return ctx_; }
  Operations& ops() { return *ops_; }
  Uploads& uploads() { return uploads_; }
  StateView& view() { return view_; }
  const std::string& state_directory() const { return directory_; }
  // What the pages show is no longer current.
  void Changed();
  // Under the turn, at the end of every change of the panel's.
  void AfterChange();

 private:
  void Watch();
  void ReadState(uint64_t generation);

  sorcom_tool::Context& ctx_;
  std::string directory_;
  std::string token_;
  EventHub hub_;
  Uploads uploads_;
  std::unique_ptr<Operations> ops_;
  StateView view_;
  StateCache cache_;
  std::unique_ptr<Guard> guard_;
  Worker worker_;
  HttpServer server_;
  std::atomic<bool> stopping_{false};
  // The banks' fingerprint as the panel's last change left them, for the watcher.
  std::atomic<uint64_t> after_change_{0};
  std::atomic<bool> synced_{false};
  std::mutex quit_mu_;
  std::condition_variable quit_cv_;
  bool quit_ = false;
  std::thread watcher_;
};

}  // namespace sorcom_panel
