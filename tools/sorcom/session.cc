// The owner window, the notification messages and the per-command set-up.
#include "session.h"

#include <unistd.h>

#include "failure.h"
#include "interrupt.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool {
namespace {

intptr_t WindowProc(uint16_t, uint16_t message, uint16_t wparam, intptr_t lparam, void* user) {
  static_cast<Session*>(user)->OnMessage(message, wparam, lparam);
  return 0;
}

bool ProgressWanted(const Options& o) { return isatty(STDERR_FILENO) && !o.json && !o.quiet; }

// This process's owner number: nonzero, 15 bits.
int16_t OwnerNumber() { return static_cast<int16_t>(getpid() % 32767 + 1); }

}  // namespace

Session::Session(const Options& options)
    : options_(options),
      progress_(ProgressWanted(options)),
      prompts_(ChoosePromptMode(options.yes, options.no), progress_) {
  status_msg_ = SorcomRegisterWindowMessage("Sorcom Status Message");
  progress_msg_ = SorcomRegisterWindowMessage("Sorcom Progress Message");
  update_ram_msg_ = SorcomRegisterWindowMessage("Sorcom Update RAM Message");
  window_ = SorcomCreateWindow(&WindowProc, this);
  prompts_.Install();
}

Session::~Session() {
  SorcomSetMessageBoxHandler(nullptr, nullptr);
  SorcomSetOpenFileHandler(nullptr, nullptr);
  if (window_ != 0) {
    SORCOMSETOWNER(OwnerNumber(), 0);
    SorcomDestroyWindow(window_);
  }
}

void Session::BeginCommand(const Options& options) {
  options_ = options;
  progress_ = ProgressBar(ProgressWanted(options));
  prompts_.set_mode(ChoosePromptMode(options.yes, options.no));
  ram_updated_ = false;
  SORCOMSETOWNER(OwnerNumber(), window_);
  if (options.pace) SorcomVirtualSetWirePacing(1);
  Interrupts::SetRunning(true);
}

void Session::EndCommand() {
  Interrupts::SetRunning(false);
  progress_.Finish();
  if (after_) after_();
}

int16_t Session::Synth() const {
  const unsigned count = SORCOMGETSORVELLOSYNTHCOUNT();
  if (count == 0) throw Failure("no synths found");
  if (options_.synth < 0 || static_cast<unsigned>(options_.synth) >= count) {
    throw UsageError("no synth " + std::to_string(options_.synth) + " (synths found: 0 to " +
                     std::to_string(count - 1) + ")");
  }
  return static_cast<int16_t>(options_.synth);
}

int16_t Session::SynthBank() {
  const int16_t synth = Synth();
  if (!bank_read_[synth]) {
    bank_read_[synth] = true;
    SORCOMGETALLDATABASEINFO(synth);
  }
  return synth;
}

void Session::OnMessage(uint16_t message, uint16_t wparam, intptr_t lparam) {
  if (message == status_msg_ && lparam != 0) {
    progress_.Status(reinterpret_cast<const char*>(lparam));
  } else if (message == progress_msg_) {
    progress_.Percent(static_cast<int16_t>(wparam));
  } else if (message == update_ram_msg_) {
    ram_updated_ = true;
  }
}

}  // namespace sorcom_tool
