// The tool as a client of the library: its owner window, which receives the status,
// progress and update-RAM notifications and drives the progress bar; its prompts; the
// synth a command works on; and which banks the command changed, kept for the next
// command when it ends (kept_banks.h).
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
  // time they take on the card.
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
  // Run after every command ends (the shell saves the state file there).
  void SetAfterCommand(std::function<void()> after) { after_ = std::move(after); }

  // The synth index of --synth, checked against the synths found (a usage error when it
  // is not one of them; a failure when there are no synths at all).
  int16_t Synth();
  // The same, for a command that works on the synth bank: the first such command of the
  // process reads the synth bank from the synth (a quick load of the kept bank, else a
  // full read) unless the service already holds it read, since a new process may start
  // with an empty mirror of a synth that holds a bank. While another program's operation
  // holds the busy flag, says so on stderr and waits for it.
  int16_t SynthBank();
  // The command changed (or saved) the synth bank of `synth`, or the scratch bank: it is
  // kept when the command ends.
  void ChangedSynth(int16_t synth) { changed_synth_[synth & 3] = true; }
  void ChangedScratch() { changed_scratch_ = true; }
  // The banks kept between commands; null keeps nothing.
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
  std::function<void()> after_;
  // Returns whether the synth bank is empty once no other operation holds it.
  bool WaitWhileBusy(int16_t synth);
  void KeepChanged();

  bool bank_read_[4] = {false, false, false, false};
  // What the last Synth() found: the synth bank empty (each such look asks the size of
  // every slot, so SynthBank does not ask again).
  bool found_empty_[4] = {false, false, false, false};
  bool changed_synth_[4] = {false, false, false, false};
  bool changed_scratch_ = false;
  KeptBanks* kept_ = nullptr;
};

}  // namespace sorcom_tool
