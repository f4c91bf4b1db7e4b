// The owner window, the notification messages and the per-command set-up.
#include "session.h"

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "failure.h"
#include "interrupt.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool {
namespace {

// Sets up each command's link to the library: its options, owner window, prompts, progress bar and
// synth. Notifications come back through WindowProc to OnMessage, which feeds the bar and the
// interrupt state. BeginCommand must precede a command's work and EndCommand follow it. In
// between, SynthBank waits out another program's operation and loads a synth's bank at most once
// per Session, while changed banks are only marked, to be handed to KeptBanks at the end.
intptr_t WindowProc(uint16_t, uint16_t message, uint16_t wparam, intptr_t lparam, void* user) {
  static_cast<Session*>(user)->OnMessage(message, wparam, lparam);
  return 0;
}

bool ProgressWanted(const Options& o) { return isatty(STDERR_FILENO) && !o.json && !o.quiet; }

// An occupied slot of the synth bank, found by the record sizes, which answer whatever
// the busy flag says: {kind, number}, kind 0 when the bank holds nothing.
struct Slot {
  int kind = 0;
  int16_t number = 0;
};

// An empty bank costs the full 2048 size calls, which is why the wait loop polls a single slot
// through StillHeld instead.
Slot HeldSlot(int16_t synth) {
  for (int16_t n = 0; n < 1024; ++n) {
    if (SORCOMGETSIZEOFSAMPLEHDRINSYNTHBANK(synth, n) > 0) return {2, n};
  }
  for (int16_t n = 0; n < 512; ++n) {
    if (SORCOMGETSIZEOFPROGRAMINSYNTHBANK(synth, n) > 0) return {3, n};
    if (SORCOMGETSIZEOFKEYMAPINSYNTHBANK(synth, n) > 0) return {1, n};
  }
  return {};
}

bool StillHeld(int16_t synth, const Slot& slot) {
  switch (slot.kind) {
    case 1:
      return SORCOMGETSIZEOFKEYMAPINSYNTHBANK(synth, slot.number) > 0;
    case 2:
      return SORCOMGETSIZEOFSAMPLEHDRINSYNTHBANK(synth, slot.number) > 0;
    case 3:
      return SORCOMGETSIZEOFPROGRAMINSYNTHBANK(synth, slot.number) > 0;
    default:
      return false;
  }
}

// The counts answer 0 while the busy flag is set.
bool CountsZero(int16_t synth) {
  return SORCOMGETNUMBEROFSAMPLESINSYNTH(synth) == 0 &&
         SORCOMGETNUMBEROFPROGRAMSINSYNTH(synth) == 0 &&
         SORCOMGETNUMBEROFKEYMAPSINSYNTH(synth) == 0;
}

// This process's owner number: nonzero, 15 bits.
int16_t OwnerNumber() { return static_cast<int16_t>(getpid() % 32767 + 1); }

}  // namespace

Session::Session(const Options& options)
    : options_(options),
      progress_(ProgressWanted(options)),
      prompts_(ChoosePromptMode(options.yes, options.no), progress_) {
  // The message numbers are set before the window exists, so OnMessage can recognise the first
  // notification.
  status_msg_ = SorcomRegisterWindowMessage("Sorcom Status Message");
  progress_msg_ = SorcomRegisterWindowMessage("Sorcom Progress Message");
  update_ram_msg_ = SorcomRegisterWindowMessage("Sorcom Update RAM Message");
  window_ = SorcomCreateWindow(&WindowProc, this);
  prompts_.Install();
}

Session::~Session() {
  // The handlers point into prompts_ and must go before it does. The owner is likewise reset
  // before its window is destroyed.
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
  prompts_.ClearSkipped();
  ram_updated_ = false;
  SORCOMSETOWNER(OwnerNumber(), window_);
  Interrupts::SetRunning(true);
}

void Session::EndCommand() {
  Interrupts::SetRunning(false);
  progress_.Finish();
}

void Session::SetKeptBanks(KeptBanks* kept) { kept_ = kept; }

bool Session::WaitWhileBusy(int16_t synth) {
  if (!CountsZero(synth)) return false;
  const Slot held = HeldSlot(synth);
  if (held.kind == 0) return true;
  progress_.Clear();
  std::cerr << "sorcom: waiting for another program's operation" << std::endl;
  Interrupts::SetWaiting(true);
  while (CountsZero(synth) && StillHeld(synth, held))
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Interrupts::SetWaiting(false);
  return CountsZero(synth) && HeldSlot(synth).kind == 0;
}

int16_t Session::Synth() {
  const unsigned count = SORCOMGETSORVELLOSYNTHCOUNT();
  if (count == 0) throw Failure("no synths found");
  if (options_.synth < 0 || static_cast<unsigned>(options_.synth) >= count) {
    throw UsageError("no synth " + std::to_string(options_.synth) + " (synths found: 0 to " +
                     std::to_string(count - 1) + ")");
  }
  const auto synth = static_cast<int16_t>(options_.synth);
  found_empty_[synth] = WaitWhileBusy(synth);
  return synth;
}

int16_t Session::SynthBank() {
  const int16_t synth = Synth();
  if (!bank_read_[synth]) {
    bank_read_[synth] = true;
    // A service that outlived an earlier command holds the synth bank read already, with
    // the links its programs made: reading it again would drop them. After --fresh the
    // synth and its bank were emptied, and are read again.
    if (options_.fresh || found_empty_[synth]) SORCOMGETALLDATABASEINFO(synth);
  }
  return synth;
}

void Session::OnMessage(uint16_t message, uint16_t wparam, intptr_t lparam) {
  if (message == status_msg_ && lparam != 0) {
    progress_.Status(reinterpret_cast<const char*>(lparam));
    Interrupts::NoteStatus(reinterpret_cast<const char*>(lparam));
  } else if (message == progress_msg_) {
    // A percentage of -1 arrives as 65535 in the unsigned wparam; the cast restores the sign, and
    // Percent then ignores it.
    progress_.Percent(static_cast<int16_t>(wparam));
    Interrupts::NotePercent(static_cast<int16_t>(wparam));
  } else if (message == update_ram_msg_) {
    ram_updated_ = true;
  }
}

}  // namespace sorcom_tool
