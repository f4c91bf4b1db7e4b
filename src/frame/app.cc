// See app.h.
#include "frame/app.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "bank/bank.h"
#include "frame/notify.h"
#include "resources/strings.h"
#include "transport/sysex_transport.h"

namespace sorcom {

CSorcomApp::CSorcomApp(Platform& platform)
    : platform_(platform), transport_(std::make_unique<SysexTransport>(platform.Midi(), lock_)) {}

CSorcomApp::~CSorcomApp() { ExitInstance(); }

std::string BuildSettingsPath(const std::string& windows_directory) {
  if (windows_directory.empty()) return std::string();
  std::string path = windows_directory;
  // One separator between the directory and the file name: the directory's own kind.
  const char last = path.back();
  if (last != '\\' && last != '/')
    path.push_back(path.find('\\') != std::string::npos ? '\\' : '/');
  path += LoadString(kTextIniFile);
  return path;
}

void CSorcomApp::InitInstance() {
  TaskGuard guard(lock_);
  RegisterNotificationMessages(*this);
  m_szIniPath = BuildSettingsPath(platform_.GetWindowsDirectory());
  // The one scratch bank; none at all when it cannot be made.
  try {
    m_scratchBanks[0] = std::make_unique<CBank>(&values);
    m_nScratchBanks = 1;
  } catch (const std::bad_alloc&) {
    m_nScratchBanks = 0;
  }
}

void CSorcomApp::ExitInstance() {
  TaskGuard guard(lock_);
  m_bHalt = 1;
  BoundedWait();
  CloseAuditionInput();
  for (auto& bank : m_scratchBanks) bank.reset();
  m_nScratchBanks = 0;
  for (auto& synth : m_synths) synth.reset();
  m_nSynths = 0;
}

void CSorcomApp::CloseAuditionInput() {
  if (m_hAuditionIn == 0) return;
  MidiSystem& midi = platform_.Midi();
  midi.ResetIn(m_hAuditionIn);
  midi.StopIn(m_hAuditionIn);
  midi.CloseIn(m_hAuditionIn);
  m_hAuditionIn = 0;
}

int16_t CSorcomApp::SetOwner(int16_t owner, uint16_t window) {
  m_nOwner = owner;
  m_hOwnerWnd = window;
  for (int slot = 0; slot < kOwnerSlots; ++slot) {
    if (m_owners[slot] == 0 || m_owners[slot] == owner) {
      m_owners[slot] = owner;
      m_nOwnerSlot = static_cast<int16_t>(slot);
      break;
    }
  }
  // A full table of other owners leaves the current slot as it was; that slot is returned.
  m_bHalt = 0;
  return m_nOwnerSlot;
}

void CSorcomApp::BoundedWait() {
  if (!m_bBusy) return;
  const std::thread::id me = std::this_thread::get_id();
  if (std::find(busy_holders_.begin(), busy_holders_.end(), me) != busy_holders_.end()) return;
  // The flag clears only in ReleaseBusy, which announces it.
  lock_.WaitWhileReleased([this] { return m_bBusy == 0; }, kBusyWaitMs, TaskLock::Wake::kOnNotice);
}

void CSorcomApp::TakeBusy() {
  busy_holders_.push_back(std::this_thread::get_id());
  m_bBusy = 1;
}

void CSorcomApp::ReleaseBusy() {
  const auto mine =
      std::find(busy_holders_.begin(), busy_holders_.end(), std::this_thread::get_id());
  if (mine != busy_holders_.end()) busy_holders_.erase(mine);
  if (!busy_holders_.empty()) return;
  m_bBusy = 0;
  lock_.NotifyChanged();
}

void CSorcomApp::YieldingWait(uint32_t ms) {
  if (ms > static_cast<uint32_t>(INT32_MAX)) {
    // A negative delay setting, sign-extended: no wait at all, whatever the tick, only
    // the one yield.
    lock_.ReleaseWhile([] { std::this_thread::yield(); });
    return;
  }
  // Done once the tick is strictly past start + ms, counted as the ticks elapsed since
  // start so that the wrap of the tick changes nothing; other threads run meanwhile. Each
  // sleep lasts until the tick is due to read start + ms + 1, so a wait of 0 ends when the
  // tick next moves, not a whole millisecond or more from now.
  const uint32_t start = platform_.GetTickCount();
  const uint32_t due = start + ms + 1;
  uint32_t now = start;
  const auto past = [this, start, ms, &now] {
    now = platform_.GetTickCount();
    return now - start > ms;
  };
  do {
    const uint64_t left = platform_.MicrosecondsUntilTick(due, now);
    // Only time moves the tick: nothing another thread does can end the wait early.
    lock_.WaitWhileReleased(past, std::chrono::microseconds(left > 0 ? left : 1),
                            TaskLock::Wake::kAtDeadline);
  } while (now - start <= ms);
}

void CSorcomApp::PumpMessages() {
  lock_.ReleaseWhile([this] { platform_.PumpMessages(); });
}

int CSorcomApp::MessageBox(const std::string& text, unsigned style, unsigned help_id) {
  int answer = 0;
  lock_.ReleaseWhile(
      [&] { answer = platform_.MessageBox(m_hOwnerWnd, text, "SORCOM", style, help_id); });
  return answer;
}

bool CSorcomApp::ChooseFile(OpenFileRequest& request) {
  bool chosen = false;
  request.owner = m_hOwnerWnd;
  lock_.ReleaseWhile([&] { chosen = platform_.GetOpenFileName(request); });
  return chosen;
}

}  // namespace sorcom
