// Locking, loading and saving the emulated synth's state file.
#include "state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "emu_state.h"
#include "failure.h"

namespace sorcom_tool {
namespace {

constexpr int kEmulatedSynth = 0;

std::string Directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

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

namespace {

// Whether the library state (and so the emulated synth) lives in the sorcom service.
bool InService() {
  const char* mode = std::getenv("SORCOM_SERVICE");
  return mode == nullptr || std::strcmp(mode, "off") != 0;
}

}  // namespace

// Gives the lock back when Load returns (or throws), unless the synth lives in this
// process and the lock is held for the whole run.
class EmulatorState::ReleaseWhenShared {
 public:
  explicit ReleaseWhenShared(EmulatorState& state) : state_(state) {}
  ~ReleaseWhenShared() {
    if (InService() && state_.lock_fd_ >= 0) flock(state_.lock_fd_, LOCK_UN);
  }
  ReleaseWhenShared(const ReleaseWhenShared&) = delete;
  ReleaseWhenShared& operator=(const ReleaseWhenShared&) = delete;

 private:
  EmulatorState& state_;
};

EmulatorState::EmulatorState(std::string path, bool fresh)
    : path_(path.empty() ? DefaultPath() : std::move(path)), fresh_(fresh) {}

EmulatorState::~EmulatorState() {
  if (lock_fd_ >= 0) close(lock_fd_);
}

void EmulatorState::Load() {
  if (!EmuSynthExists(kEmulatedSynth)) return;
  std::error_code ec;
  std::filesystem::create_directories(Directory(path_), ec);
  if (ec)
    throw Failure("cannot create the directory of the state file " + path_ + ": " + ec.message());
  const std::string lock_path = path_ + ".lock";
  lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock_fd_ < 0) throw Failure("cannot open " + lock_path + ": " + std::strerror(errno));
  if (!InService()) {
    // The synth lives in this process: a second process on the same file would lose one
    // of the two runs' changes, so it is refused for as long as this one runs.
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
      throw Failure("the state file " + path_ + " is in use by another sorcom process");
    }
  } else if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    // Through the service every program sees the one synth, and any of them may save it:
    // the lock is held only while the file is loaded or saved (the panel and a command
    // run side by side). A sorcom that keeps its synth in its own process holds it for
    // its whole run: the wait is said, so it is not taken for a hang.
    if (errno == EWOULDBLOCK) {
      std::cerr << "sorcom: waiting for the state file " << path_
                << " (in use by another sorcom process)" << std::endl;
    }
    if (flock(lock_fd_, LOCK_EX) != 0)
      throw Failure("cannot lock " + lock_path + ": " + std::strerror(errno));
  }
  ReleaseWhenShared release(*this);
  active_ = true;
  // Through the service the synth may be in use by other programs: then its memory is
  // current, and neither the file nor --fresh may replace it under them.
  if (const int others = OtherPrograms(); others > 0) {
    if (fresh_) {
      active_ = false;
      throw Failure("the embedded synth is in use by " + std::to_string(others) +
                    " other program(s); --fresh would empty it under them");
    }
    return;
  }
  // A synth that outlived an earlier run (in the service) is emptied for a fresh start.
  if (fresh_ && EmuClearMemory(kEmulatedSynth) != 0) {
    throw Failure("the embedded synth could not be emptied");
  }
  struct stat st {};
  if (fresh_ || stat(path_.c_str(), &st) != 0) return;
  if (!S_ISREG(st.st_mode)) throw Failure("the state file " + path_ + " is not a regular file");
  if (EmuLoadState(kEmulatedSynth, path_.c_str()) != 0) {
    active_ = false;  // never overwrite a state file that could not be read
    throw Failure("the state file " + path_ + " could not be loaded (--fresh starts empty)");
  }
}

void EmulatorState::Save() {
  if (!active_) return;
  // The library replaces the file safely: through a link to the file it names, never
  // over a read-only file, the old file kept whole when the write fails.
  const bool locked_here = InService() && lock_fd_ >= 0 && flock(lock_fd_, LOCK_EX) == 0;
  const int saved = EmuSaveState(kEmulatedSynth, path_.c_str());
  if (locked_here) flock(lock_fd_, LOCK_UN);
  if (saved != 0) throw Failure("the state file " + path_ + " could not be written");
}

}  // namespace sorcom_tool
