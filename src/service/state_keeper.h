// The keeper of one library state between changes and across lives: the emulated synth's
// memory in its state file and the banks beside it (kept_banks_store.h). The service
// keeps the state of its identity; a program that holds the library state itself
// ($SORCOM_SERVICE=off) keeps it when $SORCOM_STATE names a state file.
//
// Start takes the state file's lock for the keeper's whole life (a second keeper of the
// same file waits, saying so, or is refused), loads the memory file into emulated synth 0
// (a file that cannot be loaded is never written over: the memory is then not kept) and
// the kept scratch bank. After every call that may have changed the state, AfterCall
// keeps what changed: the synth banks once the synths are found (they are restored from
// their kept files first, once), the scratch bank, and the memory when the synth's
// memory traffic or a host control of the synth says it may differ; each file is written
// only when its contents differ from what was kept, so reads write nothing. A bank open
// into the scratch bank that fails puts the kept scratch bank back. One keep runs at a
// time and covers every call that ended before it began: a call returns once a keep that
// began after it ended is done, which is at most the keep under way and the next one. A
// call that leaves everything kept as the last finished keep left it in the files (the
// banks' stamp and the memory's traffic count unchanged) returns without waiting.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "service/kept_stamp.h"

namespace sorcom::service {

class KeptBankStore;

class StateKeeper {
 public:
  StateKeeper();
  ~StateKeeper();
  StateKeeper(const StateKeeper&) = delete;
  StateKeeper& operator=(const StateKeeper&) = delete;

  struct Options {
    std::string state;  // the memory file; "" keeps nothing
    bool wait = false;  // wait for another keeper's lock (else refuse at once)
    std::function<void(const std::string&)> notice;  // told once the wait begins
    // Who keeps the state, written into the state file's lock for a second keeper to
    // name ("the SORCOM service at ..." or "sorcom process N"). A keeper is never waited
    // for when it is a service: a second service for the same state is refused.
    std::string holder;
  };
  // Before any program's call.
  void Start(const Options& options);

  // After an outermost call: `op` is its export number (or a host operation's), `result`
  // the export's answer when it has one.
  void AfterCall(uint32_t op, std::optional<int64_t> result);

  // Empties emulated synth 0's memory, the synth banks and the scratch bank, forgets the
  // kept banks and keeps from now on (also after a memory file that could not be loaded).
  // 0, or -1 when there is no state to keep.
  int StartFresh();

  bool active() const;
  // Whether the emulated memory is kept in the state file.
  bool memory_kept() const;
  // Why the state is not kept ("" when it is, or when nothing is to be kept).
  std::string problem() const;
  const std::string& state() const { return state_; }

 private:
  // Run by one keep at a time (writing_), or with mutex_ held and no keep running.
  void KeepMemory(bool force);

  mutable std::mutex mutex_;
  // The keeps after calls (under mutex_): the tickets taken so far, the last one a
  // finished keep covers, whether a keep runs, whether an emulator control since the
  // last keep may have changed the memory unseen by its traffic.
  std::condition_variable idle_;
  uint64_t requested_ = 0;
  uint64_t kept_ = 0;
  bool writing_ = false;
  bool force_memory_ = false;
  // What the last finished keep left in the files (under mutex_): the banks' stamp, and
  // the emulated memory's traffic count; none when a write failed or nothing was kept yet.
  std::optional<KeptStamp> kept_stamp_;
  std::optional<uint64_t> kept_traffic_;
  // The traffic count whose memory is in the file, as the keep running knows it.
  std::optional<uint64_t> disk_traffic_;
  std::string state_;
  int lock_fd_ = -1;
  std::atomic<bool> active_{false};  // set once, at the start
  bool memory_kept_ = false;
  bool synths_restored_ = false;
  std::string problem_;
  uint64_t synth_serial_ = 0;  // the emulated synth whose memory is kept
  uint64_t traffic_seen_ = 0;
  uint64_t memory_hash_ = 0;  // of the memory file as last kept (or loaded)
  bool memory_hash_set_ = false;
  uint64_t loaded_memory_hash_ = 0;  // of the memory as it was loaded at the start
  std::unique_ptr<KeptBankStore> banks_;
};

// The keeper of this process's library state.
StateKeeper& TheKeeper();

// Whether export number `op` is a host control of the emulated synths or the virtual
// devices (its effects on a synth's memory show in no traffic).
bool IsEmulatorControl(uint32_t op);

}  // namespace sorcom::service
