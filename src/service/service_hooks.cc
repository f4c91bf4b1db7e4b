// See service_hooks.h.
#include "service/service_hooks.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "service/program_registry.h"
#include "service/round_trip.h"
#include "service/server_library.h"

namespace sorcom::service {
namespace {

uint16_t g_status_message = 0;

// A long operation yields after every item; the client's pump is run at the first yield
// of a call and then at most once per kPumpInterval, since each run is a round trip to
// the client (a whole-bank read yields 1536 times). Every yield still lets the other
// programs' calls run: only the client's own pump is spaced out.
constexpr auto kPumpInterval = std::chrono::milliseconds(10);

void ServicePump(void*) {
  Connection* c = ThisCall().current;
  if (c == nullptr || !Programs().HooksOf(*c->program).pump) return;
  if (std::chrono::steady_clock::now() < c->next_pump || !InStep(*c)) return;
  Writer callback(Frame::kCallback);
  callback.U8(static_cast<uint8_t>(CallbackKind::kPump));
  RoundTrip(*c, callback);
  c->next_pump = std::chrono::steady_clock::now() + kPumpInterval;
}

int ServiceMessageBox(uint16_t owner, const char* text, const char* caption, unsigned style,
                      unsigned help_id, void*) {
  Connection* c = ThisCall().current;
  if (c == nullptr || !Programs().HooksOf(*c->program).message_box || !InStep(*c)) {
    return SafeMessageBoxAnswer(style);
  }
  Writer callback(Frame::kCallback);
  callback.U8(static_cast<uint8_t>(CallbackKind::kMessageBox));
  callback.I64(owner);
  callback.Text(text);
  callback.Text(caption);
  callback.I64(style);
  callback.I64(help_id);
  if (const auto answer = NumberAnswer(*c, callback)) return static_cast<int>(*answer);
  return SafeMessageBoxAnswer(style);
}

int ServiceOpenFile(uint16_t owner, const char* title, const char* filter, const char* initial_dir,
                    const char* initial_name, char* chosen, size_t capacity, void*) {
  Connection* c = ThisCall().current;
  if (c == nullptr || capacity == 0 || !Programs().HooksOf(*c->program).open_file || !InStep(*c)) {
    return 0;
  }
  Writer callback(Frame::kCallback);
  callback.U8(static_cast<uint8_t>(CallbackKind::kOpenFile));
  callback.I64(owner);
  callback.Text(title);
  callback.Text(filter);
  callback.Text(initial_dir);
  callback.Text(initial_name);
  callback.U64(std::min(capacity, kMaxText));
  const Answer answer = RoundTrip(*c, callback);
  if (answer.outcome == Outcome::kAnswered) {
    Reader r(answer.frame);
    const uint8_t picked = r.U8();
    const std::string path = picked == 1 ? r.Text(kMaxText) : std::string();
    if (r.AtEnd() && picked <= 1) {
      if (picked == 0) return 0;
      const size_t n = std::min(path.size(), capacity - 1);
      std::memcpy(chosen, path.data(), n);
      chosen[n] = '\0';
      return 1;
    }
    c->Drop();
  }
  return 0;
}

}  // namespace

intptr_t ServiceWindowProc(uint16_t window, uint16_t message, uint16_t wparam, intptr_t lparam,
                           void*) {
  std::shared_ptr<Program> owner = Programs().OwnerOf(window);
  CallContext& call = ThisCall();
  // A program that left one of this call's notifications unanswered gets no more of them.
  if (!owner || call.unanswered.count(owner.get()) != 0) return 0;
  // The owner's own call in progress takes its window's messages on its thread; any other
  // call's go to the owner's events connection.
  std::shared_ptr<Connection> events;
  Connection* target = nullptr;
  if (call.current != nullptr && call.current->program == owner) {
    target = call.current;
  } else {
    events = Programs().EventsOf(owner);
    target = events.get();
  }
  if (target == nullptr || !InStep(*target)) return 0;
  Writer callback(Frame::kCallback);
  callback.U8(static_cast<uint8_t>(CallbackKind::kWindow));
  callback.I64(window);
  callback.I64(message);
  callback.I64(wparam);
  const bool text = message == g_status_message && lparam != 0;
  callback.I64(text ? 0 : static_cast<int64_t>(lparam));
  callback.U8(text ? 1 : 0);
  if (text) callback.Text(reinterpret_cast<const char*>(lparam));
  if (const auto answer = NumberAnswer(*target, callback, true)) {
    return static_cast<intptr_t>(*answer);
  }
  return 0;
}

void InstallServiceHooks() {
  LibraryInstance();
  g_status_message = local::SorcomRegisterWindowMessage("Sorcom Status Message");
  local::SorcomSetMessagePump(&ServicePump, nullptr);
  local::SorcomSetMessageBoxHandler(&ServiceMessageBox, nullptr);
  local::SorcomSetOpenFileHandler(&ServiceOpenFile, nullptr);
}

}  // namespace sorcom::service
