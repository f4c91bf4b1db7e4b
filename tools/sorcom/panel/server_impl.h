// The inside of the panel's server, shared by its listener (http_server.cc) and its two
// kinds of sessions (http_session.cc, live_session.cc): the io_context and its threads, the
// listener, the connection table, the count of live pages, and the headers every answer
// carries.
#pragma once

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <thread>
#include <vector>

#include "connection_table.h"
#include "http_server.h"
#include "server_limits.h"

namespace sorcom_panel {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

struct HttpServer::Impl {
  explicit Impl(Site& s) : site(s) {}
  void Accept();

  Site& site;
  // Before the io_context: sessions its destructor still holds leave the table.
  ConnectionTable table{kMaxConnections, kMaxStrangers};
  std::atomic<bool> stopping{false};
  std::atomic<int> live{0};
  int port = 0;
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  net::steady_timer pause{ioc};
  std::vector<std::thread> threads;
};

// Answers carry these always: nothing is cached or framed, nothing but the panel's own
// files is loaded or connected to.
template <class Message>
void Secure(Message& m) {
  m.set(http::field::cache_control, "no-store");
  m.set("X-Content-Type-Options", "nosniff");
  m.set("X-Frame-Options", "DENY");
  m.set("Referrer-Policy", "no-referrer");
  m.set("Content-Security-Policy",
        "default-src 'self'; img-src 'self' data:; media-src 'self' blob:; style-src 'self'; "
        "script-src 'self'; connect-src 'self'; frame-ancestors 'none'; form-action 'self'; "
        "base-uri 'none'");
}

// A new HTTP connection: admitted by the connection table and served, or refused.
void ServeConnection(HttpServer::Impl& server, tcp::socket socket);
// The connection `upgraded` carries on as a live page, after the upgrade request `upgrade`.
void ServeLivePage(HttpServer::Impl& server, beast::tcp_stream&& stream,
                   http::request<http::empty_body> upgrade, const Connection* upgraded);

}  // namespace sorcom_panel
