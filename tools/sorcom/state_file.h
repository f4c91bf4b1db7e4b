// The embedded synth's memory and the banks between runs. The library keeps them (in
// the sorcom service, or in this process with SORCOM_SERVICE=off) in the state file
// $XDG_STATE_HOME/sorcom/synth-0.state (else ~/.local/state/sorcom/synth-0.state, or the
// file given with --state) and beside it: the tool only names the state (SORCOM_STATE)
// and its pacing (SORCOM_PACE for --pace) before its first library call, then asks
// whether the state could be taken. --fresh starts from an empty synth and empty banks,
// and is refused while another program uses the state.
#pragma once

#include <string>

namespace sorcom_tool {

class EmulatorState {
 public:
  // `path` empty: the default path.
  EmulatorState(std::string path, bool fresh, bool pace);
  EmulatorState(const EmulatorState&) = delete;
  EmulatorState& operator=(const EmulatorState&) = delete;

  // Names the state and the pacing for the library; before any library call.
  void Identify() const;
  // Reaches the library state (starting the service) and checks that the state file
  // was taken; empties it for --fresh. Throws a Failure when the service cannot be
  // reached, the state file is in use or cannot be loaded, or --fresh is refused.
  void Load();
  const std::string& path() const { return path_; }

  static std::string DefaultPath();

 private:
  std::string path_;
  bool fresh_;
  bool pace_;
};

}  // namespace sorcom_tool
