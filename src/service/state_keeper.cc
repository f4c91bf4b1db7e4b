// See state_keeper.h.
#include "service/state_keeper.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "bank/bank.h"
#include "platform/midi/emulated_synth_state.h"
#include "service/export_list.h"
#include "service/kept_banks_store.h"
#include "service/private_files.h"
#include "service/server_library.h"
#include "synth/synth.h"

namespace sorcom::service {
namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

uint64_t HashBytes(const std::vector<uint8_t>& bytes) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint8_t b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

constexpr const char* kServiceHolder = "the SORCOM service";

std::string ReadHolder(int fd) {
  char text[512];
  const ssize_t n = pread(fd, text, sizeof text, 0);
  return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

// What a keeper killed in the middle of a save left behind: the temporary files of the
// file layer (".sorcom-" and a random name). Only the keeper, which holds the lock,
// writes in the state directory itself.
void RemoveLeftovers(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* entry = readdir(d)) {
    const std::string name = entry->d_name;
    if (name.rfind(".sorcom-", 0) != 0) continue;
    struct stat st {};
    const std::string path = dir + "/" + name;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
  }
  closedir(d);
}

sorcom_emu::Synth* EmulatedSynthZero(VirtualMidiSystem** devices) {
  *devices = ServiceHost().ActiveVirtualMidi();
  return *devices != nullptr ? (*devices)->EmulatedSynth(0) : nullptr;
}

}  // namespace

bool IsEmulatorControl(uint32_t op) {
  const ExportFacts* const facts = ExportNumbered(op);
  if (facts == nullptr) return false;
  const std::string_view name = facts->name;
  const bool control = name.starts_with("SorcomEmu") || name.starts_with("SorcomVirtual");
  return control && !name.starts_with("SorcomEmuGet");
}

StateKeeper::StateKeeper() = default;
StateKeeper::~StateKeeper() = default;

void StateKeeper::Start(const Options& options) {
  std::lock_guard<std::mutex> guard(mutex_);
  state_ = options.state;
  if (state_.empty() || active_.load()) return;
  std::string error;
  const std::string dir = DirectoryOf(state_);
  if (!MakePrivateDirectory(dir, error)) {
    problem_ = "the state directory cannot be used: " + error;
    return;
  }
  const std::string lock_path = state_ + ".lock";
  lock_fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd_ < 0) {
    problem_ = "cannot open " + lock_path + ": " + std::strerror(errno);
    return;
  }
  if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
    const std::string holder = ReadHolder(lock_fd_);
    if (holder.rfind(kServiceHolder, 0) == 0) {
      problem_ = "the state file " + state_ + " is kept by " + holder +
                 "; one service serves one state ('sorcom service stop' ends it)";
      close(lock_fd_);
      lock_fd_ = -1;
      return;
    }
    const std::string by = holder.empty() ? "another sorcom process" : holder;
    const std::string busy = "the state file " + state_ + " is in use by " + by;
    if (!options.wait) {
      problem_ = busy;
      close(lock_fd_);
      lock_fd_ = -1;
      return;
    }
    if (options.notice)
      options.notice("waiting for the state file " + state_ +
                     " (in use by another sorcom process)");
    while (flock(lock_fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        problem_ = "cannot lock " + lock_path + ": " + std::strerror(errno);
        close(lock_fd_);
        lock_fd_ = -1;
        return;
      }
    }
  }
  if (!options.holder.empty() && ftruncate(lock_fd_, 0) == 0) {
    (void)!pwrite(lock_fd_, options.holder.data(), options.holder.size(), 0);
  }
  active_ = true;
  RemoveLeftovers(dir);
  CSorcomApp& app = LibraryInstance();
  TaskGuard lock(app.lock());
  VirtualMidiSystem* devices = nullptr;
  if (sorcom_emu::Synth* synth = EmulatedSynthZero(&devices)) {
    synth_serial_ = EmulatedSynthSerial(*synth);
    traffic_seen_ = devices->MemoryTraffic();
    struct stat st {};
    if (stat(state_.c_str(), &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0)) {
      // Nothing kept yet (an empty file is one made for a first save that never came).
      memory_kept_ = true;
    } else if (!S_ISREG(st.st_mode)) {
      problem_ = "the state file " + state_ + " is not a regular file";
    } else if (LoadEmulatedSynthState(*synth, state_)) {
      memory_kept_ = true;
    } else {
      // Never written over: whatever it holds stays for the user to look at.
      problem_ = "the state file " + state_ + " could not be loaded";
    }
    if (memory_kept_) {
      if (auto bytes = SnapshotEmulatedSynthState(*synth)) {
        memory_hash_ = HashBytes(*bytes);
        memory_hash_set_ = true;
        // What the synth holds now is what the file kept (or, with no file yet, an empty
        // memory): a kept bank recorded with the same memory describes this synth.
        loaded_memory_hash_ = memory_hash_;
        disk_traffic_ = traffic_seen_;
      }
    }
  }
  banks_ = std::make_unique<KeptBankStore>(dir);
  banks_->RestoreScratch(app);
}

bool StateKeeper::active() const { return active_.load(); }

bool StateKeeper::memory_kept() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return memory_kept_;
}

std::string StateKeeper::problem() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return problem_;
}

void StateKeeper::AfterCall(uint32_t op, std::optional<int64_t> result) {
  // Most programs of this process keep nothing: no lock on their way.
  if (!active_.load()) return;
  CSorcomApp& app = LibraryInstance();
  // What a keep would look at, as this call left it (other calls' changes after this
  // moment are theirs to wait for).
  KeptStamp now;
  std::optional<uint64_t> traffic;
  uint64_t serial = 0;
  {
    SharedTaskGuard lock(app.lock());
    now = StampOf(app);
    VirtualMidiSystem* devices = nullptr;
    if (sorcom_emu::Synth* synth = EmulatedSynthZero(&devices)) {
      traffic = devices->MemoryTraffic();
      serial = EmulatedSynthSerial(*synth);
    }
  }
  std::unique_lock<std::mutex> guard(mutex_);
  const bool failed_open =
      op == kExportId<SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK_export> && result && *result != 0;
  if (failed_open || !synths_restored_) {
    // Work for this call alone on the kept banks, never beside a write of them.
    idle_.wait(guard, [&] { return !writing_; });
    TaskGuard lock(app.lock());
    // A bank file that did not open leaves the scratch bank as it was kept.
    if (failed_open) banks_->RevertScratch(app);
    if (!synths_restored_ && app.m_nSynths > 0) {
      synths_restored_ = banks_->RestoreSynths(app, [this](int index, uint64_t memory) {
        return index == 0 && loaded_memory_hash_ != 0 && memory == loaded_memory_hash_;
      });
    }
  }
  if (IsEmulatorControl(op)) force_memory_ = true;
  // Nothing to keep: the files already hold all of it.
  const bool memory_in_file =
      !memory_kept_ || (traffic && serial == synth_serial_ && traffic == kept_traffic_);
  if (synths_restored_ && !failed_open && !force_memory_ && memory_in_file && kept_stamp_ &&
      *kept_stamp_ == now) {
    return;
  }
  // Taken once everything this call changed is in place: a keep that starts after this
  // sees all of it. One keep at a time runs, and it covers every call that took its
  // ticket before it started; a call whose ticket a keep covered goes without keeping
  // anything itself, so many calls ending at once cost two keeps at most, not one each.
  const uint64_t ticket = ++requested_;
  idle_.wait(guard, [&] { return kept_ >= ticket || !writing_; });
  if (kept_ >= ticket) return;
  writing_ = true;
  const uint64_t covers = requested_;
  const bool force = std::exchange(force_memory_, false);
  struct EndKeep {
    StateKeeper& keeper;
    std::unique_lock<std::mutex>& guard;
    uint64_t covers;
    std::optional<KeptStamp> stamp;  // set once the banks are in their files
    ~EndKeep() {
      guard.lock();
      keeper.writing_ = false;
      keeper.kept_ = std::max(keeper.kept_, covers);
      keeper.kept_stamp_ = std::move(stamp);
      keeper.kept_traffic_ = keeper.disk_traffic_;
      keeper.idle_.notify_all();
    }
  } end{*this, guard, covers, std::nullopt};
  guard.unlock();
  // The memory first: a synth bank is kept with the memory file it describes.
  KeepMemory(force);
  std::unique_ptr<KeptBankStore::Pending> pending;
  KeptStamp stamp;
  {
    // Both only read the library state: programs' bank queries go on beside them.
    SharedTaskGuard lock(app.lock());
    pending = banks_->Collect(app, synths_restored_, memory_kept_ ? memory_hash_ : 0);
    stamp = StampOf(app);
  }
  if (!pending || banks_->Write(app, *pending)) end.stamp = std::move(stamp);
}

void StateKeeper::KeepMemory(bool force) {
  if (!memory_kept_) return;
  std::optional<std::vector<uint8_t>> bytes;
  uint64_t traffic = 0;
  {
    CSorcomApp& app = LibraryInstance();
    SharedTaskGuard lock(app.lock());
    VirtualMidiSystem* devices = nullptr;
    sorcom_emu::Synth* synth = EmulatedSynthZero(&devices);
    // Another synth in its place (the device set was made anew): not the one kept.
    if (synth == nullptr || EmulatedSynthSerial(*synth) != synth_serial_) return;
    traffic = devices->MemoryTraffic();
    if (!force && traffic == traffic_seen_) return;
    traffic_seen_ = traffic;
    bytes = SnapshotEmulatedSynthState(*synth);
  }
  if (!bytes) return;
  const uint64_t hash = HashBytes(*bytes);
  if (memory_hash_set_ && hash == memory_hash_) {
    disk_traffic_ = traffic;
    return;
  }
  if (MakePrivateFile(state_) &&
      WriteEmulatedSynthState(LibraryInstance().platform().Files(), state_, *bytes)) {
    memory_hash_ = hash;
    memory_hash_set_ = true;
    disk_traffic_ = traffic;
  }
}

int StateKeeper::StartFresh() {
  std::unique_lock<std::mutex> guard(mutex_);
  if (!active_) return -1;
  idle_.wait(guard, [&] { return !writing_; });
  CSorcomApp& app = LibraryInstance();
  {
    TaskGuard lock(app.lock());
    VirtualMidiSystem* devices = nullptr;
    if (sorcom_emu::Synth* synth = EmulatedSynthZero(&devices)) {
      ClearEmulatedSynthMemory(*synth);
      synth_serial_ = EmulatedSynthSerial(*synth);
      memory_kept_ = true;
      memory_hash_set_ = false;
      loaded_memory_hash_ = 0;
      problem_.clear();
    }
    for (int16_t i = 0; i < app.m_nSynths; ++i) {
      if (CSynth* synth = app.Synth(i)) {
        synth->m_bank.Clear();
        synth->m_nSynthChanges = 0;
      }
    }
    if (CBank* scratch = app.ScratchBank(0)) {
      scratch->Clear();
      scratch->m_nChanges = 0;
    }
    banks_->Drop();
    synths_restored_ = true;
    kept_stamp_.reset();
    kept_traffic_.reset();
    disk_traffic_.reset();
  }
  KeepMemory(true);
  return 0;
}

StateKeeper& TheKeeper() {
  static StateKeeper* keeper = new StateKeeper;
  return *keeper;
}

}  // namespace sorcom::service
