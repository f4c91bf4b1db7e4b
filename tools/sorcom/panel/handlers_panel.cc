// The panel itself: the answers to the library's dialogs, halts and the end.
#include "handler_support.h"
#include "handlers.h"
#include "interrupt.h"

namespace sorcom_panel {

Reply AnswerPrompt(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const auto id = static_cast<uint64_t>(a.Int("id", 1, 1 << 30));
  std::string upload;
  if (a.Has("upload")) {
    upload = a.Text("upload", 64);
    if (p.uploads().Path(upload).empty()) throw BadRequest("upload: no such uploaded file");
  }
  const int button = a.IntOr("button", 0, 7, 0);
  if (!p.ops().Answer(id, button, upload)) throw BadRequest("that dialog is no longer open");
  return Ok();
}

Reply Halt(Panel& p, const Request&) {
  // As Ctrl-C: only the panel's own running operation is halted.
  sorcom_tool::Interrupts::RequestHalt();
  p.hub().Publish("halted", nlohmann::json::object());
  return Ok();
}

Reply Quit(Panel& p, const Request&) {
  p.RequestQuit();
  return Ok();
}

}  // namespace sorcom_panel
