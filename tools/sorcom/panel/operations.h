// The panel's way into the library: reads and changes one at a time (one turn for the
// whole panel). A read only asks the library; a change runs as one of the tool's commands
// in the tool's session (its owner window, its halts, the kept banks when it ends), with
// the panel's own window receiving its status, progress and update-RAM notifications,
// which become events of that operation: the page shows one line per operation. The
// panel's prompt handlers show the library's message boxes and its WAV file choice as
// dialogs in the page and wait for the answer (the safe answer when no page is open).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "command.h"
#include "events.h"

namespace sorcom_panel {

// A change that needs the user's word first (it would replace what a bank holds): the
// page is answered with the question and asks the user.
struct Asked : std::runtime_error {
  Asked(const std::string& what, nlohmann::json q)
      : std::runtime_error(what), question(std::move(q)) {}
  nlohmann::json question;
};

class Operations {
 public:
  // `keep_upload` gives the path of an upload id to hand the library for a file it asked
  // for ("" when there is none).
  Operations(sorcom_tool::Context& base, EventHub& hub,
             std::function<std::string(const std::string&)> keep_upload);
  ~Operations();
  Operations(const Operations&) = delete;
  Operations& operator=(const Operations&) = delete;

  // Runs `body` under the turn; it only reads the library.
  void Read(const std::function<void()>& body);
  // The same when no operation is under way; false when one is.
  bool TryRead(const std::function<void()>& body);
  // Runs `body` as a command on synth `synth` under the turn, announced to the pages as
  // the operation `label`. Throws a sorcom_tool::Failure: the body's own, "interrupted"
  // after a halt, or for the sample files left out without a substitute. `check` runs
  // first under the same turn, before anything is announced, and may throw Asked.
  void Change(const std::string& label, int synth,
              const std::function<void(sorcom_tool::Session&)>& body,
              const std::function<void()>& check = nullptr);
  // Called under the turn when a change has ended.
  void SetAfterChange(std::function<void()> after) { after_change_ = std::move(after); }
  // Before the first read: the synth banks are read from their synths where the service
  // does not hold them read yet (the tool's own first look at a synth bank).
  void Prepare();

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
  struct Pending {
    bool answered = false;
    int button = 0;
    std::string upload;
  };
  // Publishes the prompt and waits for its answer; false: the safe answer is taken.
  bool WaitAnswer(const std::string& kind, sorcom_tool::Json prompt, Pending& out);
  void Begin(int synth);

  sorcom_tool::Context& base_;
  EventHub& hub_;
  std::function<std::string(const std::string&)> keep_upload_;
  std::function<void()> after_change_;
  std::mutex turn_;
  uint16_t window_ = 0;
  uint16_t status_msg_ = 0, progress_msg_ = 0, update_ram_msg_ = 0;
  uint64_t op_ = 0;  // the operation under way (0: none), under the turn
  int last_percent_ = -1;

  std::mutex prompt_mu_;
  std::condition_variable prompt_cv_;
  std::map<uint64_t, Pending> prompts_;
  uint64_t next_prompt_ = 1;
  bool closed_ = false;
  // The sample files of the running operation for which no substitute was chosen.
  std::vector<std::string> skipped_;
};

}  // namespace sorcom_panel
