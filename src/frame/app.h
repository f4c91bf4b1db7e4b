// CSorcomApp: the one application object. Its state is everything the clients share:
// the synth and scratch bank registries, the owner table, the initialised, busy, halt and
// audition flags, the registered message numbers and the settings path, plus the values
// kept beside it (LibraryValues), the library lock and the SysEx transport.
//
// Load work (InitInstance): register the three notification messages, build the settings
// path, register the scratch bank. Exit work (ExitInstance, also run by the destructor):
// set the halt request, wait for the busy flag, close an open audition input, destroy the
// scratch banks, then the synths.
//
// Every export takes the library lock; it is released only where the library yields
// (the bounded wait, the yielding wait, the message pump, a prompt, the transport's wait
// for a reply).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/library_values.h"
#include "frame/settings.h"
#include "platform/midi/midi.h"
#include "platform/platform.h"
#include "platform/task_lock.h"

namespace sorcom {

class CBank;
class CSynth;
class SysexTransport;

inline constexpr uint16_t kMaxSynths = 4;
inline constexpr uint16_t kMaxScratchBanks = 3;
inline constexpr int kOwnerSlots = 32;
inline constexpr uint32_t kBusyWaitMs = 10000;

// Destroys a synth without this layer knowing its type; set by whoever registers it.
struct SynthDeleter {
  void (*destroy)(CSynth*) = nullptr;
  void operator()(CSynth* synth) const {
    if (destroy != nullptr && synth != nullptr) destroy(synth);
  }
};
using SynthPtr = std::unique_ptr<CSynth, SynthDeleter>;

class CSorcomApp {
 public:
  explicit CSorcomApp(Platform& platform);
  ~CSorcomApp();
  CSorcomApp(const CSorcomApp&) = delete;
  CSorcomApp& operator=(const CSorcomApp&) = delete;

  void InitInstance();
  void ExitInstance();

  // --- Members, in the order of the application object.
  uint16_t m_nSynths = 0;
  std::array<SynthPtr, kMaxSynths> m_synths;
  uint16_t m_nScratchBanks = 0;
  std::array<std::unique_ptr<CBank>, kMaxScratchBanks> m_scratchBanks;
  MidiHandle m_hAuditionIn = 0;
  int16_t m_nOwner = 0;
  uint16_t m_hOwnerWnd = 0;
  std::array<int16_t, kOwnerSlots> m_owners{};
  int16_t m_nOwnerSlot = 0;
  uint16_t m_uStatusMsg = 0;
  uint16_t m_uProgressMsg = 0;
  uint16_t m_uUpdateRamMsg = 0;
  int16_t m_bInitialized = 0;
  int16_t m_bBusy = 0;
  // Atomic: the service sets the halt request without waiting for the library lock.
  std::atomic<int16_t> m_bHalt{0};
  int16_t m_bAudition = 0;
  // Sample download streams open on any synth. While one is open, audition stays off:
  // forwarded channel messages would land inside the stream's raw bytes.
  int16_t m_nDownloadsOpen = 0;
  std::string m_szIniPath;

  // --- Kept beside the object.
  LibraryValues values;

  Platform& platform() { return platform_; }
  TaskLock& lock() { return lock_; }
  SysexTransport& transport() { return *transport_; }
  // Typed access to sorcom.ini at the settings path.
  Settings settings() { return Settings(platform_, m_szIniPath); }

  // Index checks: compared unsigned, so a negative index is out of range.
  bool IsValidSynth(int16_t index) const {
    return static_cast<uint16_t>(index) < m_nSynths && m_synths[static_cast<uint16_t>(index)];
  }
  bool IsValidScratchBank(int16_t index) const {
    return static_cast<uint16_t>(index) < m_nScratchBanks &&
           m_scratchBanks[static_cast<uint16_t>(index)];
  }
  CSynth* Synth(int16_t index) {
    return IsValidSynth(index) ? m_synths[static_cast<uint16_t>(index)].get() : nullptr;
  }
  CBank* ScratchBank(int16_t index) {
    return IsValidScratchBank(index) ? m_scratchBanks[static_cast<uint16_t>(index)].get() : nullptr;
  }

  // Resets, stops and closes the audition input port, if one is open.
  void CloseAuditionInput();

  // --- The owner.
  int16_t SetOwner(int16_t owner, uint16_t window);

  // --- Busy flag and waits.
  // Waits while the busy flag is set, at most 10000 ms, with the library lock released;
  // the caller goes on afterwards whether or not the flag cleared. A caller on the thread
  // whose operation holds the flag (a notification handler, the message pump re-entering
  // the library) does not wait: that operation cannot end while it waits.
  void BoundedWait();
  // The calling thread's operation takes the flag; ReleaseBusy ends that hold. The flag
  // stays set while any operation holds it: a re-entered export leaves it to the outer
  // operation on its thread, and a client that went ahead after its bounded wait gave up
  // leaves it to the operation still running.
  void TakeBusy();
  void ReleaseBusy();
  // Yields, with the lock released, until the tick count is strictly past its reading at
  // the call plus `ms` (for 0: until the tick next moves, between 0 and 1 ms), across the
  // wrap of the tick count as anywhere else. A value above 0x7FFFFFFF is a
  // negative delay setting, sign-extended: it only yields once.
  void YieldingWait(uint32_t ms);
  // Lets the client process its pending window messages.
  void PumpMessages();

  // --- Prompts, with the lock released while they are shown.
  int MessageBox(const std::string& text, unsigned style, unsigned help_id);
  bool ChooseFile(OpenFileRequest& request);

 private:
  Platform& platform_;
  TaskLock lock_;
  std::vector<std::thread::id> busy_holders_;  // one entry per hold taken by TakeBusy
  std::unique_ptr<SysexTransport> transport_;
};

// Holds the busy flag for a scope, after an optional bounded wait, and ends that hold on
// every way out.
class BusyScope {
 public:
  enum Wait { kNoWait, kWaitFirst };
  BusyScope(CSorcomApp& app, Wait wait) : app_(app) {
    if (wait == kWaitFirst) app_.BoundedWait();
    app_.TakeBusy();
  }
  ~BusyScope() { app_.ReleaseBusy(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  CSorcomApp& app_;
};

// The settings path: the Windows directory, a separator unless the directory is a root
// that already ends in one, then "sorcom.ini". Empty when the directory is unknown.
std::string BuildSettingsPath(const std::string& windows_directory);

}  // namespace sorcom
