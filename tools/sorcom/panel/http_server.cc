// The panel's server on Boost.Beast (see http_server.h): the listener and the threads.
#include "http_server.h"

#include "server_impl.h"

namespace sorcom_panel {
namespace {

constexpr auto kAcceptPause = std::chrono::milliseconds(100);

}  // namespace

void HttpServer::Impl::Accept() {
  acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (stopping) return;
    if (ec) {
      // Out of descriptors or the like: try again in a while, never in a tight loop.
      pause.expires_after(kAcceptPause);
      pause.async_wait([this](beast::error_code) {
        if (!stopping) Accept();
      });
      return;
    }
    ServeConnection(*this, std::move(socket));
    Accept();
  });
}

HttpServer::HttpServer(Site& site) : impl_(std::make_unique<Impl>(site)) {}

HttpServer::~HttpServer() { Stop(std::chrono::milliseconds(0)); }

ConnectionTable& HttpServer::table() { return impl_->table; }

bool HttpServer::Listen(int port, std::string* error) {
  beast::error_code ec;
  const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port));
  impl_->acceptor.open(endpoint.protocol(), ec);
  // SO_REUSEADDR only, for a port an ended panel's connections still linger on; the
  // kernel refuses a port another socket listens on (no SO_REUSEPORT, so no second panel
  // shares it).
  if (!ec) impl_->acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(endpoint, ec);
  if (!ec) impl_->acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    *error = ec.message();
    beast::error_code ignored;
    impl_->acceptor.close(ignored);
    return false;
  }
  impl_->port = impl_->acceptor.local_endpoint(ec).port();
  return true;
}

int HttpServer::port() const { return impl_->port; }

void HttpServer::Start(int threads) {
  impl_->Accept();
  for (int i = 0; i < threads; ++i) impl_->threads.emplace_back([this] { impl_->ioc.run(); });
}

void HttpServer::Stop(std::chrono::milliseconds grace) {
  if (impl_->stopping.exchange(true)) {
    for (std::thread& t : impl_->threads) {
      if (t.joinable()) t.join();
    }
    return;
  }
  net::post(impl_->ioc, [this] {
    beast::error_code ec;
    impl_->acceptor.close(ec);
    impl_->pause.cancel();
  });
  // The live connections were told the panel ends; they close once they have said so.
  const auto until = std::chrono::steady_clock::now() + grace;
  while (impl_->live.load() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (const auto& c : impl_->table.All()) c->Shed();
  impl_->ioc.stop();
  for (std::thread& t : impl_->threads) {
    if (t.joinable()) t.join();
  }
}

}  // namespace sorcom_panel
