// The panel's HTTP server: binding, the guard in front of every route, the page's
// assets, the live feed and the watcher (see server.h).
#include "server.h"

#include <httplib.h>

#include <chrono>
#include <iostream>

#include "assets.h"
#include "snapshot.h"

namespace sorcom_panel {
namespace {

// Runs the panel's local server: a request first meets the pre-routing check, then an embedded
// asset, the event stream or a route from AddRoutes. Bind must come before Url and Serve, since it
// sets the port, the guard and the handlers. Serve runs the watcher and the listener on threads of
// their own and sleeps until RequestQuit. Stop then closes the hub and the operations before the
// server, and its stopping_ flag also ends the watcher's loop.
constexpr int kThreads = 24;
constexpr auto kWatchEvery = std::chrono::milliseconds(500);
// Longest wait of an idle feed before it writes again; that write is also how a browser that has
// gone away is noticed.
constexpr auto kKeepAlive = std::chrono::seconds(15);

void Refuse(httplib::Response& res, int status, const std::string& why) {
  res.status = status;
  res.set_content(nlohmann::json{{"error", why}}.dump(), "application/json");
}

void Secure(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("Content-Security-Policy",
                 "default-src 'self'; img-src 'self' data:; style-src 'self'; script-src 'self'; "
                 "connect-src 'self'; frame-ancestors 'none'; form-action 'self'; base-uri 'none'");
}

}  // namespace

Panel::Panel(sorcom_tool::Context& ctx, std::string state_directory)
    : ctx_(ctx),
      uploads_(std::move(state_directory)),
      server_(std::make_unique<httplib::Server>()),
      token_(NewToken()) {
  ops_ = std::make_unique<Operations>(ctx_, hub_,
                                      [this](const std::string& id) { return uploads_.Path(id); });
}

// After a normal Serve the first two steps do nothing. The watcher uses ops_, so it has to be
// joined before ops_ is released.
Panel::~Panel() {
  Stop();
  if (watcher_.joinable()) watcher_.join();
  ops_.reset();
}

bool Panel::Bind(int port) {
  // An open feed keeps one of these threads for as long as it streams, so open pages and ordinary
  // requests share the 24.
  server_->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  server_->set_payload_max_length(kMaxUpload);
  server_->set_read_timeout(30, 0);
  server_->set_write_timeout(30, 0);
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
  } else {
    if (!server_->bind_to_port("127.0.0.1", port)) return false;
    port_ = port;
  }
  // The guard needs the real port, which for port 0 is known only after binding. Requests are not
  // handled until Serve listens, so the handlers always find a guard.
  guard_ = std::make_unique<Guard>(token_, port_);
  Route();
  return true;
}

std::string Panel::Url() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

void Panel::Route() {
  httplib::Server& s = *server_;
  s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    Secure(res);
    const std::string query_token = req.has_param("token") ? req.get_param_value("token") : "";
    const std::string why =
        guard_->Refusal(req.method, req.get_header_value("Host"), req.get_header_value("Origin"),
                        req.get_header_value("Cookie"), query_token);
    if (!why.empty()) {
      Refuse(res, 403, why);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (!query_token.empty()) {
      // The first visit: the token moves into the cookie and out of the address bar.
      res.set_header("Set-Cookie", guard_->SetCookie());
      res.set_redirect(req.path.empty() ? "/" : req.path, 303);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  s.Get(R"(/([A-Za-z0-9_.-]*))", [](const httplib::Request& req, httplib::Response& res) {
    const Asset* a = FindAsset(req.path == "/" ? "/index.html" : req.path);
    if (a == nullptr) {
      Refuse(res, 404, "no such page");
      return;
    }
    res.set_content(reinterpret_cast<const char*>(a->data), a->size, a->type);
  });
  s.Get("/api/events", [this](const httplib::Request& req, httplib::Response& res) {
    uint64_t after = hub_.Last();
    const std::string last = req.get_header_value("Last-Event-ID");
    if (!last.empty()) {
      try {
        after = std::stoull(last);
      } catch (const std::exception&) {
      }
    }
    hub_.Attach();
    auto cursor = std::make_shared<uint64_t>(after);
    auto first = std::make_shared<bool>(true);
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, cursor, first](size_t, httplib::DataSink& sink) {
          if (*first) {
            *first = false;
            const std::string hello = "retry: 1000\n: connected\n\n";
            return sink.write(hello.data(), hello.size());
          }
          const auto events = hub_.WaitAfter(*cursor, kKeepAlive);
          const bool closing = hub_.closed();
          std::string out;
          for (const Event& e : events) {
            out += FormatEvent(e);
            *cursor = e.id;
          }
          if (out.empty() && !closing) out = ": keep-alive\n\n";
          if (!out.empty() && !sink.write(out.data(), out.size())) return false;
          // The panel ends: the stream ends cleanly, after its last events, rather than
          // being cut.
          if (closing) sink.done();
          return true;
        },
        [this](bool) { hub_.Detach(); });
  });
  AddRoutes(s, *this);
  s.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        std::string what = "the panel failed";
        try {
          if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        Refuse(res, 500, what);
      });
}

// The first reading is only recorded, since there is nothing to compare it with. When a round
// takes no reading, `seen` stays as it was and a later round still finds the change.
void Panel::Watch() {
  uint64_t seen = 0;
  bool have = false;
  while (!stopping_.load()) {
    ops_->TryWith([&] {
      const uint64_t now = BankFingerprint();
      if (have && now != seen) hub_.Publish("banks", nlohmann::json::object());
      seen = now;
      have = true;
    });
    // Five sleeps of 100 ms instead of one of 500, so that a stop is noticed soon.
    for (int i = 0; i < 5 && !stopping_.load(); ++i) std::this_thread::sleep_for(kWatchEvery / 5);
  }
}

void Panel::Serve() {
  watcher_ = std::thread([this] { Watch(); });
  std::thread listener([this] { server_->listen_after_bind(); });
  {
    std::unique_lock<std::mutex> lock(quit_mu_);
    // The predicate covers a quit requested before this wait began, as well as spurious wakeups.
    quit_cv_.wait(lock, [this] { return quit_; });
  }
  // Has to come before the joins: the watcher and the listener both run until Stop ends them.
  Stop();
  listener.join();
  watcher_.join();
}

// Only sets the flag and wakes Serve, whose thread does the stopping, so the caller does not wait
// for the shutdown.
void Panel::RequestQuit() {
  {
    std::lock_guard<std::mutex> lock(quit_mu_);
    quit_ = true;
  }
  quit_cv_.notify_all();
}

void Panel::Stop() {
  // Serve and the destructor both call this; the exchange lets just the first one through.
  if (stopping_.exchange(true)) return;
  hub_.Close();
  if (ops_) ops_->Close();
  // The feeds end their streams first (the server would cut them once it stops).
  hub_.WaitNoPages(std::chrono::seconds(2));
  server_->stop();
}

}  // namespace sorcom_panel
