// The client's side of a call: the request goes out on this thread's connection and the
// callbacks the service sends before the reply run here (window procedures, the message
// pump, message boxes, the open-file dialog), as they would inside the call in one
// process; the events thread runs the callbacks other programs' calls send to this
// program's windows.
#include <sys/socket.h>
#include <unistd.h>

#include "platform/posix_platform.h"
#include "service/client_session.h"

namespace sorcom::service {
namespace {

// Runs one callback of the service and writes its answer; false for a malformed one.
bool HandleCallback(Reader& r, Writer& answer) {
  Session& session = Session::Get();
  const auto kind = static_cast<CallbackKind>(r.U8());
  switch (kind) {
    case CallbackKind::kWindow: {
      const auto window = static_cast<uint16_t>(r.I64());
      const auto message = static_cast<uint16_t>(r.I64());
      const auto wparam = static_cast<uint16_t>(r.I64());
      const intptr_t lparam = static_cast<intptr_t>(r.I64());
      const uint8_t has_text = r.U8();
      const std::string text = has_text == 1 ? r.Text(kMaxText) : std::string();
      if (!r.AtEnd() || has_text > 1) return false;
      const WindowEntry target = session.FindWindow(window);
      intptr_t result = 0;
      if (target.proc != nullptr) {
        result = target.proc(window, session.ProgramMessage(message), wparam,
                             has_text == 1 ? reinterpret_cast<intptr_t>(text.c_str()) : lparam,
                             target.user);
      }
      answer.I64(static_cast<int64_t>(result));
      return true;
    }
    case CallbackKind::kPump: {
      if (!r.AtEnd()) return false;
      const HookSet hooks = session.CurrentHooks();
      if (hooks.pump != nullptr) hooks.pump(hooks.pump_user);
      return true;
    }
    case CallbackKind::kMessageBox: {
      const auto owner = static_cast<uint16_t>(r.I64());
      const std::string text = r.Text(kMaxText);
      const std::string caption = r.Text(kMaxText);
      const auto style = static_cast<unsigned>(r.I64());
      const auto help_id = static_cast<unsigned>(r.I64());
      if (!r.AtEnd()) return false;
      const HookSet hooks = session.CurrentHooks();
      const int result = hooks.message_box != nullptr
                             ? hooks.message_box(owner, text.c_str(), caption.c_str(), style,
                                                 help_id, hooks.message_box_user)
                             : SafeMessageBoxAnswer(style);
      answer.I64(result);
      return true;
    }
    case CallbackKind::kOpenFile: {
      const auto owner = static_cast<uint16_t>(r.I64());
      const std::string title = r.Text(kMaxText);
      const std::string filter = r.Text(kMaxText);
      const std::string dir = r.Text(kMaxText);
      const std::string name = r.Text(kMaxText);
      const uint64_t capacity = r.U64();
      if (!r.AtEnd() || capacity == 0 || capacity > kMaxText) return false;
      const HookSet hooks = session.CurrentHooks();
      std::string chosen(capacity, '\0');
      int ok = 0;
      if (hooks.open_file != nullptr) {
        ok = hooks.open_file(owner, title.c_str(), filter.c_str(), dir.c_str(), name.c_str(),
                             chosen.data(), chosen.size(), hooks.open_file_user);
      }
      chosen.back() = '\0';
      chosen.resize(std::char_traits<char>::length(chosen.c_str()));
      const bool picked = ok != 0 && !chosen.empty();
      answer.U8(picked ? 1 : 0);
      if (picked) answer.Text(chosen);
      return true;
    }
  }
  return false;
}

// Reads until the reply of the call in progress on `fd`, running the callbacks that come
// first.
bool AwaitReply(int fd, uint64_t generation, std::vector<uint8_t>& reply) {
  ThreadConnection& t = ThisThreadConnection();
  std::vector<uint8_t> frame;
  FrameReader* const reader = t.fd == fd && t.reader ? t.reader.get() : nullptr;
  for (;;) {
    if (reader != nullptr ? reader->Next(frame) != FrameReader::Got::kFrame
                          : !ReceiveFrame(fd, frame)) {
      return false;
    }
    Reader r(frame.data() + 1, frame.size() - 1);
    const auto type = static_cast<Frame>(frame[0]);
    if (type == Frame::kReply) {
      reply.assign(frame.begin() + 1, frame.end());
      return true;
    }
    if (type != Frame::kCallback) return false;
    Writer answer(Frame::kReturn);
    if (!HandleCallback(r, answer)) return false;
    // The callback's own calls may have found the service gone.
    if (t.dead || t.generation != generation) return false;
    if (!SendFrame(fd, answer.bytes())) return false;
  }
}

}  // namespace

bool CallOn(int fd, uint64_t generation, const Writer& request, std::vector<uint8_t>& reply,
            bool* sent) {
  ThreadConnection& t = ThisThreadConnection();
  ++t.depth;
  const bool out = SendFrame(fd, request.bytes());
  if (sent != nullptr) *sent = out;
  const bool ok = out && AwaitReply(fd, generation, reply);
  --t.depth;
  if (!ok) Session::Get().Broken(generation);
  if (t.depth == 0 && t.dead && t.owned && t.fd >= 0) t.Close();
  return ok;
}

void Session::EventsLoop(int fd, uint64_t generation) {
  ThreadConnection& t = ThisThreadConnection();
  t.fd = fd;
  t.generation = generation;
  t.owned = false;
  std::vector<uint8_t> frame;
  while (ReceiveFrame(fd, frame)) {
    if (static_cast<Frame>(frame[0]) != Frame::kCallback) break;
    Reader r(frame.data() + 1, frame.size() - 1);
    Writer answer(Frame::kReturn);
    ++t.depth;
    const bool handled = HandleCallback(r, answer);
    --t.depth;
    if (!handled || t.dead || !SendFrame(fd, answer.bytes())) break;
  }
  Broken(generation);
  t.fd = -1;
  close(fd);
}

}  // namespace sorcom::service
