// The panel's way into the library: every request runs one of the tool's own commands
// (its words built by the routes, never taken from the page) in the tool's session, one
// at a time, and answers with the command's JSON document or its failure. The panel's
// owner window turns the library's status, progress and update-RAM notifications into
// events, and its prompt handlers show the library's message boxes and its WAV file
// choice as dialogs in the page and wait for the answer (the safe answer when no page is
// open).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "command.h"
#include "events.h"

namespace sorcom_panel {

struct Outcome {
  bool ok = false;
  sorcom_tool::Json value;  // the command's document
  std::string error;        // the failure's text
  int code = -1;            // the library's result code, or -1
};

class Operations {
 public:
  // `resolve_upload` gives the stored path of an upload id ("" when there is none).
  Operations(sorcom_tool::Context& base, EventHub& hub,
             std::function<std::string(const std::string&)> resolve_upload);
  ~Operations();
  Operations(const Operations&) = delete;
  Operations& operator=(const Operations&) = delete;

  // Runs the command `words` (as after "sorcom"); waits for a command in progress first.
  Outcome Run(const std::vector<std::string>& words);
  // Runs several commands under one turn (nothing of another request between them).
  std::vector<Outcome> RunAll(const std::vector<std::vector<std::string>>& commands);
  // Runs `body` under the turn when no command is in progress; false when one is.
  bool TryWith(const std::function<void()>& body);

  // The page's answer to prompt `id`: a button (SORCOM_IDOK, ...), or for a file choice
  // an upload id ("" = cancelled). False when no such prompt waits.
  bool Answer(uint64_t id, int button, const std::string& upload);
  // Ends every prompt with its safe answer; no new prompt waits after this.
  void Close();

  // The window's and the handlers' work.
  void OnMessage(uint16_t message, uint16_t wparam, intptr_t lparam);
  int MessageBox(const char* text, const char* caption, unsigned style);
  bool OpenFile(const char* title, const char* filter, const char* initial_name, char* chosen,
                size_t capacity);

 private:
  Outcome RunLocked(const std::vector<std::string>& words);
  struct Pending {
    bool answered = false;
    int button = 0;
    std::string upload;
  };
  // Publishes the prompt and waits for its answer; false: the safe answer is taken.
  bool WaitAnswer(const std::string& kind, sorcom_tool::Json prompt, Pending& out);

  sorcom_tool::Context& base_;
  EventHub& hub_;
  std::function<std::string(const std::string&)> resolve_upload_;
  std::mutex turn_;
  uint16_t window_ = 0;
  uint16_t status_msg_ = 0, progress_msg_ = 0, update_ram_msg_ = 0;

  std::mutex prompt_mu_;
  std::condition_variable prompt_cv_;
  std::map<uint64_t, Pending> prompts_;
  uint64_t next_prompt_ = 1;
  bool closed_ = false;
  // The sample files of the running command for which no substitute was chosen.
  std::vector<std::string> skipped_;
};

}  // namespace sorcom_panel
