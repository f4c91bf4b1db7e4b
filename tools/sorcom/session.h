// The tool as a client of the library: its owner window, which receives the status,
// progress and update-RAM notifications and drives the progress bar; its prompts; the
// synth a command works on; and where the state's banks are kept (kept_banks.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kept_banks.h"
#include "progress.h"
#include "prompts.h"

namespace sorcom_tool {

struct Options {
  int synth = 0;
  bool json = false;
  bool quiet = false;
  bool yes = false;
  bool no = false;
  std::string state;
  bool fresh = false;
  // --scratch wherever it was written: the command works on the scratch bank.
  bool scratch = false;
  // The embedded synth's virtual ports at MIDI wire speed, so long operations take the
  // time they take on the card (a service of its own: pacing is part of its identity).
  bool pace = false;
};

class Session {
 public:
  explicit Session(const Options& options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Around every command: the options of this command, the owner registration (which
  // also clears a halt left by an interrupted command) and the interrupt state.
  void BeginCommand(const Options& options);
  void EndCommand();

  // The synth index of --synth, checked against the synths found (a usage error when it
  // is not one of them; a failure when there are no synths at all).
  int16_t Synth();
  // The same, for a command that works on the synth bank: the first such command of the
  // process reads the synth bank from the synth (a quick load, else a full read) when the
  // library holds none (a synth nothing has read yet, or emptied by --fresh); the library
  // brings a kept synth bank back by itself. While another program's operation holds the
  // busy flag, says so on stderr and waits for it.
  int16_t SynthBank();
  // The command changed (or saved) the synth bank of `synth`, or the scratch bank. The
  // library keeps every bank after each call that changed it, so nothing more is done.
  void ChangedSynth(int16_t) {}
  void ChangedScratch() {}
  // Where the banks are kept; null when unknown.
  void SetKeptBanks(KeptBanks* kept);
  KeptBanks* kept() const { return kept_; }
  ProgressBar& progress() { return progress_; }
  // The sample files skipped since the command began (no substitute was given).
  const std::vector<std::string>& skipped_files() const { return prompts_.skipped(); }
  // Set by the update-RAM notification since the command began.
  bool ram_updated() const { return ram_updated_; }

  // The window callback's work.
  void OnMessage(uint16_t message, uint16_t wparam, intptr_t lparam);

 private:
  Options options_;
  ProgressBar progress_;
  Prompts prompts_;
  uint16_t window_ = 0;
  uint16_t status_msg_ = 0;
  uint16_t progress_msg_ = 0;
  uint16_t update_ram_msg_ = 0;
  bool ram_updated_ = false;
  // Returns whether the synth bank is empty once no other operation holds it.
  bool WaitWhileBusy(int16_t synth);

  bool bank_read_[4] = {false, false, false, false};
  // What the last Synth() found: the synth bank empty (each such look asks the size of
  // every slot, so SynthBank does not ask again).
  bool found_empty_[4] = {false, false, false, false};
  KeptBanks* kept_ = nullptr;
};

}  // namespace sorcom_tool
