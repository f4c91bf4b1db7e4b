// One HTTP connection of the panel's server (see http_server.h): its request heads and
// bodies read with time limits and size bounds, the guard's checks, the page's files, the
// API's routes handed to the site, and the answers; an upgrade becomes a live page.
#include <unistd.h>

#include <boost/beast/websocket.hpp>
#include <iostream>
#include <limits>
#include <optional>

#include "args.h"
#include "assets.h"
#include "server_impl.h"

namespace sorcom_panel {
namespace {

namespace websocket = beast::websocket;

constexpr auto kWriteTimeout = std::chrono::seconds(60);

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
      ServeLivePage(server_, std::move(stream_), head_->release(), this);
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

void ServeConnection(HttpServer::Impl& server, tcp::socket socket) {
  auto session = std::make_shared<HttpSession>(server, std::move(socket));
  if (server.table.Admit(session)) {
    session->Start();
  } else {
    session->Refuse();
  }
}

}  // namespace sorcom_panel
