// The panel's server on Boost.Beast (see http_server.h): the listener, one session per
// HTTP connection and one per live connection.
#include "http_server.h"

#include <unistd.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <iostream>
#include <limits>
#include <optional>

#include "args.h"
#include "assets.h"
#include "server_limits.h"

namespace sorcom_panel {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

namespace {

constexpr auto kWriteTimeout = std::chrono::seconds(60);
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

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

// A request body written to an upload as it arrives.
struct UploadBody {
  struct value_type {
    Uploads::Incoming* incoming = nullptr;
  };
  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(http::header<isRequest, Fields>&, value_type& body) : body_(body) {}
    void init(const boost::optional<std::uint64_t>&, beast::error_code& ec) { ec = {}; }
    template <class Buffers>
    std::size_t put(const Buffers& buffers, beast::error_code& ec) {
      std::size_t n = 0;
      for (auto it = net::buffer_sequence_begin(buffers); it != net::buffer_sequence_end(buffers);
           ++it) {
        const net::const_buffer b = *it;
        if (body_.incoming == nullptr || !body_.incoming->Write(b.data(), b.size())) {
          ec = make_error_code(boost::system::errc::io_error);
          return n;
        }
        n += b.size();
      }
      ec = {};
      return n;
    }
    void finish(beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

bool HasBody(const http::request_parser<http::empty_body>& p) {
  return p.chunked() || (p.content_length() && *p.content_length() > 0);
}

}  // namespace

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

namespace {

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

class HttpSession : public Connection, public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(HttpServer::Impl& server, tcp::socket&& socket)
      : server_(server), stream_(std::move(socket)) {}
  ~HttpSession() override { server_.table.Leave(this); }

  void Start() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->ReadHead(); });
  }
  void Refuse() { Close(); }
  void Shed() override {
    net::post(stream_.get_executor(), [self = shared_from_this()] { self->Close(); });
  }

 private:
  void ReadHead() {
    head_.emplace();
    head_->header_limit(kMaxHead);
    // The route decides, once it is known (no limit here: Beast 1.74 takes an empty limit
    // for a limit of 0 bytes).
    head_->body_limit(std::numeric_limits<std::uint64_t>::max());
    if (trusted_) {
      stream_.expires_after(kKeepAlive);
    } else {
      stream_.expires_after(kHeadTimeout);
    }
    http::async_read_header(stream_, buffer_, *head_,
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->Close();
                              self->OnHead();
                            });
  }

  void OnHead() {
    const auto& h = head_->get();
    request_ = Request{};
    request_.method = std::string(h.method_string());
    SplitTarget(std::string(h.target()), &request_.path, &request_.query);
    request_.host = std::string(h[http::field::host]);
    request_.origin = std::string(h[http::field::origin]);
    request_.token = std::string(h[kTokenHeader]);
    keep_alive_ = h.keep_alive();
    head_request_ = h.method() == http::verb::head;
    const Guard& guard = server_.site.guard();

    if (websocket::is_upgrade(h)) {
      if (request_.path != "/api/live") return Fail(404, "no such page", true);
      const std::string why = guard.LiveRefusal(request_.host, request_.origin);
      if (!why.empty()) return Fail(403, why, true);
      stream_.expires_never();
      auto live = std::make_shared<LiveSession>(server_, std::move(stream_));
      server_.table.Replace(this, live);
      live->Run(head_->release());
      return;
    }

    route_ = FindRoute(request_.method, request_.path);
    if (route_ == nullptr) {
      const std::string why = guard.PageRefusal(request_.method, request_.host, request_.origin);
      if (!why.empty()) return Fail(403, why, HasBody(*head_));
      if (HasBody(*head_)) return Fail(400, "this request takes no body", true);
      return ServeAsset();
    }
    const std::string why =
        guard.ApiRefusal(request_.method, request_.host, request_.origin, request_.token);
    if (!why.empty()) return Fail(403, why, HasBody(*head_));
    if (!trusted_) {
      trusted_ = true;
      server_.table.Trust(this);
    }
    const auto length = head_->content_length();
    switch (route_->body) {
      case Body::kNone:
        if (HasBody(*head_)) return Fail(400, "this request takes no body", true);
        return Dispatch();
      case Body::kJson:
        if (length && *length > kMaxRequest) return Fail(413, "the request is too large", true);
        json_.emplace(std::move(*head_));
        json_->body_limit(kMaxRequest);
        return ContinueThen([self = shared_from_this()] { self->ReadBody(*self->json_); });
      case Body::kFile:
        if (length && *length > kMaxUpload) return TooLarge();
        try {
          incoming_ = server_.site.StartUpload(request_);
        } catch (const std::exception& e) {
          std::cerr << "sorcom panel: an upload could not be stored: " << e.what() << std::endl;
          return Fail(500, "the file could not be stored", true);
        }
        file_.emplace(std::move(*head_));
        file_->body_limit(kMaxUpload);
        file_->get().body().incoming = incoming_.get();
        return ContinueThen([self = shared_from_this()] { self->ReadBody(*self->file_); });
    }
  }

  // A client that waits for "100 Continue" before its body gets it.
  template <class Then>
  void ContinueThen(Then then) {
    const auto& fields = json_ ? json_->get().base() : file_->get().base();
    if (!beast::iequals(fields[http::field::expect], "100-continue")) return then();
    auto res = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
    stream_.expires_after(kWriteTimeout);
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res, then](beast::error_code ec, std::size_t) {
                        if (ec) return self->Close();
                        then();
                      });
  }

  template <class Parser>
  void ReadBody(Parser& parser) {
    body_started_ = std::chrono::steady_clock::now();
    ReadMore(parser);
  }

  template <class Parser>
  void ReadMore(Parser& parser) {
    if (parser.is_done()) return BodyDone();
    if (std::chrono::steady_clock::now() - body_started_ > kBodyWhole) {
      incoming_.reset();
      return Fail(408, "the body took too long", true);
    }
    stream_.expires_after(kBodyPause);
    http::async_read_some(stream_, buffer_, parser,
                          [self = shared_from_this(), &parser](beast::error_code ec, std::size_t) {
                            if (ec == http::error::body_limit) return self->TooLarge();
                            if (ec) {
                              // Cut in the middle: what arrived goes with the upload.
                              self->incoming_.reset();
                              return self->Close();
                            }
                            self->ReadMore(parser);
                          });
  }

  void TooLarge() {
    incoming_.reset();
    Fail(
        413,
        "the file is too large for the panel (at most " + std::to_string(kMaxUpload >> 20) + " MB)",
        true);
  }

  void BodyDone() {
    if (json_) {
      request_.body = json_->release().body();
      json_.reset();
    }
    if (file_) {
      file_.reset();
      request_.upload = incoming_ ? incoming_->Finish() : "";
      incoming_.reset();
      if (request_.upload.empty()) return Fail(500, "the file could not be stored", true);
    }
    Dispatch();
  }

  void Dispatch() {
    stream_.expires_never();
    server_.site.Handle(*route_, std::move(request_), [self = shared_from_this()](Reply r) {
      net::post(self->stream_.get_executor(),
                [self, r = std::move(r)]() mutable { self->Write(std::move(r)); });
    });
  }

  void ServeAsset() {
    const Asset* a = FindAsset(request_.path == "/" ? "/index.html" : request_.path);
    if (a == nullptr) return Fail(404, "no such page", false);
    Reply r;
    r.type = a->type;
    r.body.assign(reinterpret_cast<const char*>(a->data), a->size);
    Write(std::move(r));
  }

  void Fail(int status, const std::string& why, bool close) {
    if (close) keep_alive_ = false;
    Write(Reply::Json(nlohmann::json{{"ok", false}, {"error", why}}, status));
  }

  template <class Response>
  void Send(std::shared_ptr<Response> res, std::string remove_after) {
    Secure(*res);
    res->keep_alive(keep_alive_ && !server_.stopping);
    stream_.expires_after(kWriteTimeout);
    http::async_write(
        stream_, *res,
        [self = shared_from_this(), res, remove_after](beast::error_code ec, std::size_t) {
          if (!remove_after.empty()) unlink(remove_after.c_str());
          if (ec || !res->keep_alive()) return self->Close();
          self->ReadHead();
        });
  }

  void Write(Reply r) {
    if (closed_) {
      if (r.remove_file && !r.file.empty()) unlink(r.file.c_str());
      return;
    }
    const auto status = static_cast<http::status>(r.status);
    if (!r.file.empty()) {
      auto res = std::make_shared<http::response<http::file_body>>(status, 11);
      beast::error_code ec;
      res->body().open(r.file.c_str(), beast::file_mode::scan, ec);
      if (ec) {
        if (r.remove_file) unlink(r.file.c_str());
        return Fail(404, "the file is gone", false);
      }
      res->set(http::field::content_type, r.type);
      for (const auto& [k, v] : r.headers) res->set(k, v);
      res->prepare_payload();
      return Send(res, r.remove_file ? r.file : "");
    }
    if (head_request_) {
      auto res = std::make_shared<http::response<http::empty_body>>(status, 11);
      res->set(http::field::content_type, r.type);
      res->content_length(r.body.size());
      return Send(res, "");
    }
    auto res = std::make_shared<http::response<http::string_body>>(status, 11);
    res->set(http::field::content_type, r.type);
    for (const auto& [k, v] : r.headers) res->set(k, v);
    res->body() = std::move(r.body);
    res->prepare_payload();
    Send(res, "");
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    incoming_.reset();
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  HttpServer::Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::empty_body>> head_;
  std::optional<http::request_parser<http::string_body>> json_;
  std::optional<http::request_parser<UploadBody>> file_;
  std::unique_ptr<Uploads::Incoming> incoming_;
  Request request_;
  const Route* route_ = nullptr;
  bool trusted_ = false, keep_alive_ = false, head_request_ = false, closed_ = false;
  std::chrono::steady_clock::time_point body_started_;
};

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
    auto session = std::make_shared<HttpSession>(*this, std::move(socket));
    if (table.Admit(session)) {
      session->Start();
    } else {
      session->Refuse();
    }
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
