// Reads and changes for the page, and the page as the library's owner window and prompt
// (see operations.h).
#include "operations.h"

#include <unistd.h>

#include <chrono>
#include <cstring>

#include "failure.h"
#include "interrupt.h"
#include "sorcom/host.h"
#include "sorcom/sorcom.h"

namespace sorcom_panel {
namespace {

using sorcom_tool::Json;

// The library calls back through plain function pointers; `user` is the `this` given at
// registration, so the Operations object must outlive the window and both handlers.
intptr_t WindowProc(uint16_t, uint16_t message, uint16_t wparam, intptr_t lparam, void* user) {
  static_cast<Operations*>(user)->OnMessage(message, wparam, lparam);
  return 0;
}

int MessageBoxProc(uint16_t, const char* text, const char* caption, unsigned style, unsigned,
                   void* user) {
  return static_cast<Operations*>(user)->MessageBox(text, caption, style);
}

int OpenFileProc(uint16_t, const char* title, const char* filter, const char*,
                 const char* initial_name, char* chosen, size_t capacity, void* user) {
  return static_cast<Operations*>(user)->OpenFile(title, filter, initial_name, chosen, capacity)
             ? 1
             : 0;
}

// The tool's owner number for this process (the same one its session registers, so the
// panel keeps the session's owner slot and with it the item dirty marks).
int16_t OwnerNumber() { return static_cast<int16_t>(getpid() % 32767 + 1); }

// Building a std::string from a null pointer is undefined, so null becomes empty text.
std::string Str(const char* s) { return s == nullptr ? std::string() : std::string(s); }

int SafeAnswer(unsigned style) {
  switch (style & 0xF) {
    case SORCOM_MB_OKCANCEL:
      return SORCOM_IDCANCEL;
    case SORCOM_MB_YESNO:
      return SORCOM_IDNO;
    default:
      return SORCOM_IDOK;
  }
}

Json Buttons(unsigned style) {
  switch (style & 0xF) {
    case SORCOM_MB_OKCANCEL:
      return Json::array({Json{{"label", "OK"}, {"value", SORCOM_IDOK}},
                          Json{{"label", "Cancel"}, {"value", SORCOM_IDCANCEL}}});
    case SORCOM_MB_YESNO:
      return Json::array({Json{{"label", "Yes"}, {"value", SORCOM_IDYES}},
                          Json{{"label", "No"}, {"value", SORCOM_IDNO}}});
    default:
      return Json::array({Json{{"label", "OK"}, {"value", SORCOM_IDOK}}});
  }
}

}  // namespace

Operations::Operations(sorcom_tool::Context& base, EventHub& hub,
                       std::function<std::string(const std::string&)> keep_upload)
    : base_(base), hub_(hub), keep_upload_(std::move(keep_upload)) {
  status_msg_ = SorcomRegisterWindowMessage("Sorcom Status Message");
  progress_msg_ = SorcomRegisterWindowMessage("Sorcom Progress Message");
  update_ram_msg_ = SorcomRegisterWindowMessage("Sorcom Update RAM Message");
  window_ = SorcomCreateWindow(&WindowProc, this);
  SorcomSetMessageBoxHandler(&MessageBoxProc, this);
  SorcomSetOpenFileHandler(&OpenFileProc, this);
}

Operations::~Operations() {
  // Must come before taking the turn: a command waiting in a prompt holds turn_ until the prompt
  // ends, and this would wait with it. Once the turn is held no command runs, so the handlers can
  // be removed without one being in use by a command.
  Close();
  std::lock_guard<std::mutex> turn(turn_);
  SorcomSetMessageBoxHandler(nullptr, nullptr);
  SorcomSetOpenFileHandler(nullptr, nullptr);
  if (window_ != 0) SorcomDestroyWindow(window_);
}

void Operations::Read(const std::function<void()>& body) {
  std::lock_guard<std::mutex> turn(turn_);
  body();
}

bool Operations::TryRead(const std::function<void()>& body) {
  std::unique_lock<std::mutex> turn(turn_, std::try_to_lock);
  if (!turn.owns_lock()) return false;
  body();
  return true;
}

void Operations::Begin(int synth) {
  sorcom_tool::Options options = base_.options;
  options.synth = synth;
  options.json = true;
  options.quiet = true;
  {
    std::lock_guard<std::mutex> lock(prompt_mu_);
    skipped_.clear();
  }
  base_.session->BeginCommand(options);
  // The session registered its own window; the notifications of this operation go to the
  // panel's, under the same owner number. The window is made anew for every operation: a
  // service that was restarted since the last one knows nothing of the old one.
  if (window_ != 0) SorcomDestroyWindow(window_);
  window_ = SorcomCreateWindow(&WindowProc, this);
  SORCOMSETOWNER(OwnerNumber(), window_);
}

void Operations::Prepare() {
  std::lock_guard<std::mutex> turn(turn_);
  const unsigned synths = SORCOMGETSORVELLOSYNTHCOUNT();
  for (unsigned i = 0; i < synths; ++i) {
    const std::string label = "Looking at the synth bank of synth " + std::to_string(i);
    op_ = hub_.Publish("op", Json{{"label", label}, {"state", "running"}});
    Begin(static_cast<int>(i));
    std::string error;
    try {
      base_.session->SynthBank();
    } catch (const std::exception& e) {
      // The page shows what the bank holds; a synth that cannot be read shows empty.
      error = e.what();
    }
    base_.session->EndCommand();
    Json done{{"op", op_}, {"label", label}, {"state", error.empty() ? "done" : "failed"}};
    if (!error.empty()) done["error"] = sorcom_tool::Text(error);
    hub_.Publish("op_done", done);
    op_ = 0;
  }
}

void Operations::Change(const std::string& label, int synth,
                        const std::function<void(sorcom_tool::Session&)>& body,
                        const std::function<void()>& check) {
  std::lock_guard<std::mutex> turn(turn_);
  if (check) check();
  op_ = hub_.Publish("op", Json{{"label", label}, {"state", "running"}});
  last_percent_ = -1;
  Begin(synth);
  std::string error;
  int code = -1;
  try {
    body(*base_.session);
  } catch (const sorcom_tool::Failure& f) {
    error = f.what();
    code = f.code();
  } catch (const std::exception& e) {
    error = e.what();
  }
  base_.session->EndCommand();
  if (error.empty()) {
    std::lock_guard<std::mutex> lock(prompt_mu_);
    if (!skipped_.empty()) {
      std::string names;
      for (const std::string& name : skipped_) names += (names.empty() ? "" : ", ") + name;
      error = "left out without a substitute: " + names;
    }
  }
  if (error.empty() && sorcom_tool::Interrupts::Interrupted())
    error = "interrupted: the operation was halted";
  Json done{{"op", op_}, {"label", label}, {"state", error.empty() ? "done" : "failed"}};
  if (!error.empty()) done["error"] = sorcom_tool::Text(error);
  hub_.Publish("op_done", done);
  op_ = 0;
  if (after_change_) after_change_();
  if (!error.empty()) throw sorcom_tool::Failure(error, sorcom_tool::kExitFailed, code);
}

void Operations::OnMessage(uint16_t message, uint16_t wparam, intptr_t lparam) {
  if (base_.session != nullptr) base_.session->OnMessage(message, wparam, lparam);
  if (message == status_msg_ && lparam != 0) {
    hub_.Publish(
        "status",
        Json{{"op", op_}, {"text", sorcom_tool::Text(reinterpret_cast<const char*>(lparam))}});
  } else if (message == progress_msg_) {
    const auto percent = static_cast<int16_t>(wparam);
    // One event per percent: the library may repeat one.
    if (percent == last_percent_) return;
    last_percent_ = percent;
    hub_.Publish("progress", Json{{"op", op_}, {"percent", percent}});
  } else if (message == update_ram_msg_) {
    hub_.Publish("update_ram", Json::object());
  }
}

bool Operations::WaitAnswer(const std::string& kind, Json prompt, Pending& out) {
  std::unique_lock<std::mutex> lock(prompt_mu_);
  if (closed_ || hub_.pages() == 0) return false;
  const uint64_t id = next_prompt_++;
  prompts_[id] = Pending{};
  prompt["id"] = id;
  prompt["kind"] = kind;
  hub_.Publish("prompt", prompt);
  // A user may take as long as they like; a prompt ends early only when every page has
  // gone or the panel ends.
  for (;;) {
    if (prompt_cv_.wait_for(lock, std::chrono::seconds(1),
                            [&] { return closed_ || prompts_[id].answered; }))
      break;
    if (hub_.pages() == 0) break;
  }
  out = prompts_[id];
  prompts_.erase(id);
  lock.unlock();
  hub_.Publish("prompt_done", Json{{"id", id}});
  return out.answered;
}

int Operations::MessageBox(const char* text, const char* caption, unsigned style) {
  Pending answer;
  const Json prompt{{"text", sorcom_tool::Text(Str(text))},
                    {"caption", sorcom_tool::Text(Str(caption))},
                    {"stop", (style & SORCOM_MB_ICONSTOP) != 0},
                    {"buttons", Buttons(style)}};
  if (!WaitAnswer("message", prompt, answer)) return SafeAnswer(style);
  for (const auto& b : Buttons(style)) {
    // A value that was not offered, such as the 0 of an answer without a button, falls through to
    // the safe answer.
    if (b["value"] == answer.button) return answer.button;
  }
  return SafeAnswer(style);
}

bool Operations::OpenFile(const char* title, const char* filter, const char* initial_name,
                          char* chosen, size_t capacity) {
  Pending answer;
  const Json prompt{{"title", sorcom_tool::Text(Str(title))},
                    {"filter", sorcom_tool::Text(Str(filter))},
                    {"initial_name", sorcom_tool::Text(Str(initial_name))}};
  std::string path;
  if (WaitAnswer("file", prompt, answer) && !answer.upload.empty()) {
    try {
      path = keep_upload_(answer.upload);
    } catch (const std::exception& e) {
      hub_.Publish("status", Json{{"op", op_}, {"text", sorcom_tool::Text(e.what())}});
    }
  }
  if (path.empty() || path.size() + 1 > capacity) {
    std::lock_guard<std::mutex> lock(prompt_mu_);
    skipped_.push_back(Str(initial_name));
    return false;
  }
  std::memcpy(chosen, path.c_str(), path.size() + 1);
  return true;
}

bool Operations::Answer(uint64_t id, int button, const std::string& upload) {
  {
    std::lock_guard<std::mutex> lock(prompt_mu_);
    auto it = prompts_.find(id);
    // The first answer wins; with two pages open, the second to answer gets false.
    if (it == prompts_.end() || it->second.answered) return false;
    it->second.answered = true;
    it->second.button = button;
    it->second.upload = upload;
  }
  // All prompts share one condition, so every waiter is woken and checks its own id.
  prompt_cv_.notify_all();
  return true;
}

void Operations::Close() {
  {
    std::lock_guard<std::mutex> lock(prompt_mu_);
    // Never reset, so calling this again is harmless. Waiting prompts return unanswered and their
    // callers take the safe answer; the running command itself is not stopped.
    closed_ = true;
  }
  prompt_cv_.notify_all();
}

}  // namespace sorcom_panel
