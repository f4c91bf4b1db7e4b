// The panel's HTTP server on Boost.Beast over Boost.Asio, on 127.0.0.1 only: request heads
// and bodies read with time limits and size bounds, connections admitted by the
// connection table (connection_table.h), the page's files, the API's routes (the site
// decides who may call and runs the handlers) and the live connection: one WebSocket per
// page at /api/live, whose first message must carry the token, then the events of the
// hub as they come. A port another program serves is an error (no SO_REUSEPORT).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connection_table.h"
#include "events.h"
#include "guard.h"
#include "http_types.h"
#include "uploads.h"

namespace sorcom_panel {

// What the server serves: implemented by the panel.
class Site {
 public:
  virtual ~Site() = default;
  virtual const Guard& guard() const = 0;
  virtual EventHub& hub() = 0;
  // Runs the route's handler where the route says and calls `done` with the reply (from
  // any thread).
  virtual void Handle(const Route& route, Request request, std::function<void(Reply)> done) = 0;
  // A new upload for a file body; throws std::runtime_error when it cannot be stored.
  virtual std::unique_ptr<Uploads::Incoming> StartUpload(const Request& head) = 0;
};

class HttpServer {
 public:
  explicit HttpServer(Site& site);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1:`port` (0: any free port); false with the reason in *error.
  bool Listen(int port, std::string* error);
  int port() const;
  // Serves on `threads` threads until Stop.
  void Start(int threads);
  // Closes the listener and every connection (the live ones are given `grace` to send
  // what they still hold), then stops the threads.
  void Stop(std::chrono::milliseconds grace);
  ConnectionTable& table();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace sorcom_panel
