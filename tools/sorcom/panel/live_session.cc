// A live page: the WebSocket of one page (see http_server.h): its first message must carry
// the token, then the hub's events go out as they come; the end of the panel is its last
// message.
#include <boost/beast/websocket.hpp>
#include <deque>
#include <nlohmann/json.hpp>

#include "server_impl.h"

namespace sorcom_panel {
namespace {

namespace websocket = beast::websocket;

class LiveSession : public Connection, public std::enable_shared_from_this<LiveSession> {
 public:
  LiveSession(HttpServer::Impl& server, beast::tcp_stream&& stream)
      : server_(server), ws_(std::move(stream)), hello_(ws_.get_executor()) {
    ++server_.live;
  }
  ~LiveSession() override {
    if (page_ != 0) server_.site.hub().Detach(page_);
    server_.table.Leave(this);
    --server_.live;
  }

  void Run(http::request<http::empty_body> upgrade) {
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(4096);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& res) { res.set(http::field::server, "sorcom panel"); }));
    ws_.async_accept(upgrade, [self = shared_from_this()](beast::error_code ec) {
      if (ec) return self->Gone();
      self->WaitHello();
    });
  }

  void Shed() override {
    net::post(ws_.get_executor(), [self = shared_from_this()] { self->Gone(); });
  }

 private:
  void WaitHello() {
    hello_.expires_after(kLiveHello);
    hello_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec && !self->greeted_)
        self->CloseWith(websocket::close_code::policy_error, "the token did not come");
    });
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->greeted_ = true;
      self->hello_.cancel();
      if (ec) return self->Gone();
      self->OnHello();
    });
  }

  void OnHello() {
    const nlohmann::json hello =
        nlohmann::json::parse(beast::buffers_to_string(in_.data()), nullptr, false);
    in_.consume(in_.size());
    const auto token = hello.is_object() && hello.contains("token") && hello["token"].is_string()
                           ? hello["token"].get<std::string>()
                           : std::string();
    if (!server_.site.guard().TokenMatches(token)) {
      return CloseWith(websocket::close_code::policy_error,
                       "the panel's token is missing or wrong");
    }
    if (server_.site.hub().pages() >= static_cast<int>(kMaxPages))
      return CloseWith(websocket::close_code::try_again_later, "too many pages are open");
    server_.table.Trust(this);
    uint64_t after = 0;
    if (hello.contains("after") && hello["after"].is_number_unsigned())
      after = hello["after"].get<uint64_t>();
    // The page hears at once that it is live, and from which event on.
    Send(std::make_shared<const std::string>(nlohmann::json{
        {"id", 0}, {"type", "hello"}, {"data", nlohmann::json{{"last", server_.site.hub().Last()}}}}
                                                 .dump()));
    std::weak_ptr<LiveSession> weak = shared_from_this();
    page_ = server_.site.hub().Attach(
        [weak](const EventText& text) {
          if (auto self = weak.lock())
            net::post(self->ws_.get_executor(), [self, text] { self->Send(text); });
        },
        after);
    ReadOn();
  }

  // The page sends nothing more; reading notices its close.
  void ReadOn() {
    ws_.async_read(in_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) return self->Gone();
      self->in_.consume(self->in_.size());
      self->ReadOn();
    });
  }

  void Send(const EventText& text) {
    if (closing_) return;
    if (queue_.size() >= kMaxQueuedEvents)
      return CloseWith(websocket::close_code::try_again_later, "the page fell behind");
    queue_.push_back(text);
    if (!writing_) WriteNext();
  }

  void WriteNext() {
    writing_ = true;
    ws_.text(true);
    ws_.async_write(net::buffer(*queue_.front()), [self = shared_from_this()](beast::error_code ec,
                                                                              std::size_t) {
      self->writing_ = false;
      if (ec) return self->Gone();
      const bool ended = self->queue_.front() == self->server_.site.hub().ended();
      self->queue_.pop_front();
      if (ended) return self->CloseWith(websocket::close_code::going_away, "the panel has ended");
      if (!self->queue_.empty()) self->WriteNext();
    });
  }

  void CloseWith(websocket::close_code code, const char* reason) {
    if (closing_) return;
    closing_ = true;
    Detach();
    ws_.async_close(websocket::close_reason(code, reason),
                    [self = shared_from_this()](beast::error_code) { self->Gone(); });
  }

  void Detach() {
    if (page_ != 0) server_.site.hub().Detach(page_);
    page_ = 0;
  }

  void Gone() {
    closing_ = true;
    Detach();
    hello_.cancel();
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().close(ec);
  }

  HttpServer::Impl& server_;
  websocket::stream<beast::tcp_stream> ws_;
  net::steady_timer hello_;
  beast::flat_buffer in_;
  std::deque<EventText> queue_;
  bool writing_ = false, closing_ = false, greeted_ = false;
  uint64_t page_ = 0;
};

}  // namespace

void ServeLivePage(HttpServer::Impl& server, beast::tcp_stream&& stream,
                   http::request<http::empty_body> upgrade, const Connection* upgraded) {
  auto live = std::make_shared<LiveSession>(server, std::move(stream));
  server.table.Replace(upgraded, live);
  live->Run(std::move(upgrade));
}

}  // namespace sorcom_panel
