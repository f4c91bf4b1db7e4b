// sorcom panel: the control panel in the browser, served from the tool's process on
// 127.0.0.1 only. The server answers the page (embedded assets), its API (JSON in and
// out, every command run through the tool's session) and its live feed (server-sent
// events). Every request passes the guard (guard.h) first; a watcher notices bank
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
#include "operations.h"
#include "uploads.h"

namespace httplib {
class Server;
}

namespace sorcom_panel {

// The largest upload the panel accepts (an audio file or a bank file).
inline constexpr size_t kMaxUpload = 64u << 20;
// The largest JSON body of an API request.
inline constexpr size_t kMaxRequest = 64u << 10;
// The largest file the panel hands to the page (a saved bank, a SYX file with its
// samples): more than any card's sample memory holds.
inline constexpr size_t kMaxDownload = 256u << 20;

class Panel {
 public:
  // `state_directory`: where uploads and saved files go.
  Panel(sorcom_tool::Context& ctx, std::string state_directory);
  ~Panel();
  Panel(const Panel&) = delete;
  Panel& operator=(const Panel&) = delete;

  // Binds 127.0.0.1:`port` (0: any free port); false when it cannot. Sets port().
  bool Bind(int port);
  int port() const { return port_; }
  // The address with the token, to open in a browser.
  std::string Url() const;
  // Serves until RequestQuit (the page's Quit) is called, then stops.
  void Serve();
  void RequestQuit();

  EventHub& hub() { return hub_; }
  Operations& ops() { return *ops_; }
  Uploads& uploads() { return uploads_; }
  const Guard& guard() const { return *guard_; }

 private:
  void Route();
  void Watch();
  void Stop();

  sorcom_tool::Context& ctx_;
  EventHub hub_;
  Uploads uploads_;
  std::unique_ptr<Operations> ops_;
  std::unique_ptr<Guard> guard_;
  std::unique_ptr<httplib::Server> server_;
  std::string token_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex quit_mu_;
  std::condition_variable quit_cv_;
  bool quit_ = false;
  std::thread watcher_;
};

// The API routes (routes.cc).
void AddRoutes(httplib::Server& server, Panel& panel);

}  // namespace sorcom_panel
