// The panel as its server's site (see panel.h).
#include "panel.h"

#include <sys/stat.h>

#include <iostream>

#include "args.h"
#include "core/audio_file.h"
#include "core/controls.h"
#include "core/fingerprint.h"
#include "failure.h"
#include "handlers.h"
#include "interrupt.h"

namespace sorcom_panel {
namespace {

constexpr auto kWatchEvery = std::chrono::milliseconds(500);
constexpr auto kGrace = std::chrono::milliseconds(300);
constexpr int kServerThreads = 2;

Reply Refused(int status, const std::string& why) {
  return Reply::Json(nlohmann::json{{"ok", false}, {"error", why}}, status);
}

// The time the kept controls were last written (another program sets a level).
int64_t KeptControlsTime(const std::string& directory) {
  struct stat st {};
  if (stat(sorcom_tool::core::KeptControls(directory).File().c_str(), &st) != 0) return 0;
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

}  // namespace

Reply Reply::Json(const nlohmann::json& value, int status) {
  Reply r;
  r.status = status;
  r.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return r;
}

Panel::Panel(sorcom_tool::Context& ctx, std::string state_directory)
    : ctx_(ctx),
      directory_(std::move(state_directory)),
      token_(NewToken()),
      uploads_(directory_),
      view_(ctx.session, directory_),
      cache_([this](uint64_t generation) {
        if (!worker_.Post([this, generation] { ReadState(generation); }))
          cache_.Fill(generation, nullptr);
      }),
      server_(*this) {
  // A file the library asks for is an upload of the page's: it is kept in the audio store
  // (the bank names it from then on) and the upload goes.
  ops_ = std::make_unique<Operations>(ctx_, hub_, [this](const std::string& id) {
    const std::string path = uploads_.Path(id);
    if (path.empty()) return std::string();
    const std::string kept = sorcom_tool::core::StoredAudioFile(path, directory_);
    uploads_.Remove(id);
    return kept;
  });
  ops_->SetAfterChange([this] { AfterChange(); });
}

void Panel::AfterChange() {
  after_change_ = sorcom_tool::core::BankFingerprint();
  synced_ = true;
}

Panel::~Panel() {
  RequestQuit();
  stopping_ = true;
  server_.Stop(std::chrono::milliseconds(0));
  worker_.Stop();
  if (watcher_.joinable()) watcher_.join();
}

bool Panel::Bind(int port, std::string* error) {
  try {
    uploads_.Begin();
  } catch (const std::exception& e) {
    *error = e.what();
    return false;
  }
  if (!server_.Listen(port, error)) return false;
  guard_ = std::make_unique<Guard>(token_, server_.port());
  return true;
}

std::string Panel::Url() const {
  return "http://127.0.0.1:" + std::to_string(server_.port()) + "/#token=" + token_;
}

void Panel::Changed() {
  cache_.Stale();
  hub_.Publish("banks", nlohmann::json::object());
}

void Panel::ReadState(uint64_t generation) {
  StateText text;
  ops_->Read([&] {
    try {
      text = std::make_shared<const std::string>(
          view_.Read().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    } catch (const std::exception& e) {
      std::cerr << "sorcom panel: the state could not be read: " << e.what() << std::endl;
    }
  });
  cache_.Fill(generation, text);
}

void Panel::Handle(const Route& route, Request request, std::function<void(Reply)> done) {
  const Route* r = &route;
  auto call = [this, r](const Request& req) -> Reply {
    try {
      return r->handler(*this, req);
    } catch (const BadRequest& e) {
      return Refused(400, e.what());
    } catch (const Asked& a) {
      return Reply::Json(nlohmann::json{{"ok", false}, {"error", a.what()}, {"ask", a.question}},
                         409);
    } catch (const sorcom_tool::Failure& f) {
      // A failed operation is an answer like any other (the page shows its text).
      nlohmann::json body{{"ok", false}, {"error", sorcom_tool::Text(f.what()).get<std::string>()}};
      if (f.code() >= 0) body["code"] = f.code();
      return Reply::Json(body);
    } catch (const nlohmann::json::exception&) {
      return Refused(400, "the request is not valid");
    } catch (const std::exception& e) {
      std::cerr << "sorcom panel: " << r->path << ": " << e.what() << std::endl;
      return Refused(500, "the panel could not do that (its output says why)");
    }
  };
  switch (route.run) {
    case Run::kAtOnce:
      done(call(request));
      return;
    case Run::kLibrary: {
      auto job = std::make_shared<Request>(std::move(request));
      if (!worker_.Post([call, job, done] { done(call(*job)); }))
        done(Refused(503, "the panel has ended"));
      return;
    }
    case Run::kState:
      cache_.Get([done](StateText text) {
        if (!text) return done(Refused(503, "the state could not be read"));
        Reply reply;
        reply.body = *text;
        done(std::move(reply));
      });
      return;
  }
}

std::unique_ptr<Uploads::Incoming> Panel::StartUpload(const Request& head) {
  const auto it = head.query.find("name");
  const std::string name = it == head.query.end() ? "upload" : it->second.substr(0, 255);
  return uploads_.Start(name);
}

void Panel::Watch() {
  uint64_t seen = 0;
  int64_t kept = KeptControlsTime(directory_);
  bool have = false;
  while (!stopping_.load()) {
    ops_->TryRead([&] {
      // The panel's own change is told by the change itself: the banks as it left them are
      // what the watcher has seen.
      if (synced_.exchange(false)) seen = after_change_.load();
      const uint64_t now = sorcom_tool::core::BankFingerprint();
      const int64_t kept_now = KeptControlsTime(directory_);
      if (have && (now != seen || kept_now != kept)) Changed();
      seen = now;
      kept = kept_now;
      have = true;
    });
    std::unique_lock<std::mutex> lock(quit_mu_);
    quit_cv_.wait_for(lock, kWatchEvery, [this] { return quit_ || stopping_.load(); });
  }
}

void Panel::Serve() {
  server_.Start(kServerThreads);
  // The synth banks are looked at first, on the library thread: a page that opens
  // meanwhile is served and its state read waits for this.
  worker_.Post([this] {
    ops_->Prepare();
    Changed();
  });
  watcher_ = std::thread([this] { Watch(); });
  {
    std::unique_lock<std::mutex> lock(quit_mu_);
    quit_cv_.wait(lock, [this] { return quit_; });
  }
  stopping_ = true;
  quit_cv_.notify_all();
  // The pages hear that the panel ends and stop asking; a prompt still open takes its
  // safe answer, and an operation under way is asked to halt.
  hub_.Close();
  cache_.Close();
  ops_->Close();
  sorcom_tool::Interrupts::RequestHalt();
  server_.Stop(kGrace);
  worker_.Stop();
  if (watcher_.joinable()) watcher_.join();
}

void Panel::RequestQuit() {
  {
    std::lock_guard<std::mutex> lock(quit_mu_);
    quit_ = true;
  }
  quit_cv_.notify_all();
}

}  // namespace sorcom_panel
