// The embedded synth's memory between runs. With the virtual MIDI devices the synth is
// emulated inside the process, so its items, aliases, samples and settings would be gone
// at exit; the tool keeps them in a state file: $XDG_STATE_HOME/sorcom/synth-0.state,
// else ~/.local/state/sorcom/synth-0.state, or the file given with --state. --fresh
// starts from an empty synth (the file is replaced at the end). A synth that is not
// emulated needs no state file and none is used. Through the sorcom service the synth
// lives in the service: while other programs use it, its memory is current, so the file
// is not loaded and --fresh is refused.
//
// With the synth in this process (SORCOM_SERVICE=off) the file is locked for the whole
// run, so a second sorcom process on the same state fails at once instead of losing the
// first one's changes. Through the service every program sees the one synth, so the
// lock is held only while the file is loaded or saved, and the panel and other commands
// run side by side. The library writes the file as it replaces every file (a temporary
// file renamed into place, links followed).
#pragma once

#include <string>

namespace sorcom_tool {

class EmulatorState {
 public:
  // `path` empty: the default path.
  EmulatorState(std::string path, bool fresh);
  ~EmulatorState();
  EmulatorState(const EmulatorState&) = delete;
  EmulatorState& operator=(const EmulatorState&) = delete;

  // Locks the file and loads it into emulated synth 0 (before the synth scan). Does
  // nothing when there is no emulated synth. Throws a Failure when the file is in use or
  // exists but cannot be loaded.
  void Load();
  // Saves emulated synth 0 into the file; throws a Failure when it cannot be written.
  void Save();
  bool active() const { return active_; }
  const std::string& path() const { return path_; }

  static std::string DefaultPath();

 private:
  std::string path_;
  bool fresh_;
  class ReleaseWhenShared;
  bool active_ = false;
  int lock_fd_ = -1;
};

}  // namespace sorcom_tool
