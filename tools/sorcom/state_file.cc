// Naming the state for the library and checking what it made of it.
#include "state_file.h"

#include <cstdlib>
#include <filesystem>

#include "emu_state.h"
#include "failure.h"
#include "sorcom/host.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool {

std::string EmulatorState::DefaultPath() {
  std::string base;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    base = std::string(home) + "/.local/state";
  } else {
    base = ".";
  }
  return base + "/sorcom/synth-0.state";
}

EmulatorState::EmulatorState(std::string path, bool fresh, bool pace)
    : path_(path.empty() ? DefaultPath() : std::move(path)), fresh_(fresh), pace_(pace) {
  // Absolute: the service reads the name from its own working directory.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path_, ec);
  if (!ec) path_ = absolute.lexically_normal().string();
}

void EmulatorState::Identify() const {
  setenv("SORCOM_STATE", path_.c_str(), 1);
  if (pace_) setenv("SORCOM_PACE", "1", 1);
}

void EmulatorState::Load() {
  // The first call reaches the library state: the service is started for this state.
  const int programs = SORCOMGETREFERENCECOUNT();
  SorcomServiceInfo info{};
  SorcomGetServiceInfo(&info);
  const std::string problem = info.problem;
  if (programs <= 0) {
    // The library said why on stderr.
    if (!problem.empty()) throw Failure(problem).MarkTold();
    throw Failure("the sorcom service cannot be reached");
  }
  if (info.running == -1 && info.state[0] == '\0' && !problem.empty()) throw Failure(problem);
  if (fresh_) {
    const int others = SorcomStartFresh();
    if (others > 0) {
      throw Failure("the embedded synth is in use by " + std::to_string(others) +
                    " other program(s); --fresh would empty it under them");
    }
    if (others < 0) throw Failure("the embedded synth could not be emptied: " + problem);
    return;
  }
  if (info.state_kept == 0 && EmuSynthExists(0) && !problem.empty()) {
    throw Failure(problem + " (--fresh starts empty)");
  }
}

}  // namespace sorcom_tool
