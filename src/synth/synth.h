// CSynth: one detected synth. It holds the synth's name ("Sorvello " and its port
// number), its ports, its transaction buffers and headers, its settings, its change
// count and item dirty masks, and its synth bank.
//
// Construction opens the ports (the scan judges the result by the handles); destruction
// closes them. ClosePorts on a synth whose download stream is open (a halt, a close, a
// re-initialise) is put off until the stream has ended: a port reset or closed inside
// the stream would leave the synth taking the next requests as sample data. The buffers stay at
// fixed addresses for the synth's lifetime, because the transport's callbacks may reach them while
// the library is not running.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "bank/bank.h"
#include "platform/midi/midi.h"
#include "platform/task_lock.h"
#include "transport/sysex_transport.h"

namespace sorcom {

class CSorcomApp;

inline constexpr size_t kTransferBufferSize = 4100;
inline constexpr size_t kSynthNameSize = 16;

// Events of UpdateSynthDirty.
enum DirtyEvent : int16_t {
  kDirtyItemChanged = 0,
  kDirtyContentReplaced = 1,
  kDirtySaved = 2,
  kDirtyContentReset = 3,
};

// Product-name tests of the scan and the open, by prefix and without regard to case:
// a synth's main output, and a port of an outdated driver.
bool SynthNameIsCandidate(std::string_view name);
bool SynthNameIsOutdated(std::string_view name);

class CSynth {
 public:
  CSynth(CSorcomApp& app, uint16_t out_device, int16_t index);
  virtual ~CSynth();
  CSynth(const CSynth&) = delete;
  CSynth& operator=(const CSynth&) = delete;

  bool OpenPorts();
  bool OpenInputPort(int port_number);
  void ClosePorts();
  // Ends the download stream: clears m_bDownloadOpen and closes the ports when a close
  // was put off meanwhile.
  void EndDownloadStream();
  bool InitializeSettings();
  void MarkAllChanged();
  void UpdateSynthDirty(int16_t change_count, int16_t event);

  CSorcomApp& app() { return app_; }
  const char* name() const { return m_szName.data(); }

  // --- Members, in the order of the synth object.
  std::array<char, kSynthNameSize> m_szName{};
  int16_t m_nReverbPreset = 1;
  int16_t m_nChorusPreset = 1;
  int16_t m_nDaughterFxPreset = 0;
  int16_t m_nDaughterReverbPreset = 1;
  int16_t m_nDaughterChorusPreset = 1;
  CBank m_bank;
  int16_t m_nSynthChanges = 0;
  int16_t m_bChangeAnnounced = 0;
  uint16_t m_nOutDevice = 0;
  int16_t m_nInDevice = -1;
  int16_t m_nDaughterOutDevice = -1;
  int16_t m_nIndex = 0;
  uint16_t m_nTimeout = 0;
  int16_t m_bInitialized = 0;
  MidiHandle m_hMidiOut = 0;
  MidiHandle m_hDaughterOut = 0;
  MidiHandle m_hMidiIn = 0;
  std::unique_ptr<std::array<uint8_t, kTransferBufferSize>> m_hTransmit;
  std::unique_ptr<std::array<uint8_t, kTransferBufferSize>> m_hReceive;
  std::unique_ptr<MidiHeader> m_hOutHeader;
  std::unique_ptr<MidiHeader> m_hInHeader;
  uint8_t* m_pTransmit = nullptr;
  uint8_t* m_pReceive = nullptr;
  MidiHeader* m_pOutHeader = nullptr;
  MidiHeader* m_pInHeader = nullptr;
  std::array<uint8_t, 6> m_version{};
  int16_t m_nMasterVolume = 127;
  std::array<int16_t, 17> m_tuning{};
  std::array<uint32_t, 1024> m_sampleDirtyMasks{};
  std::array<uint32_t, 512> m_programDirtyMasks{};
  std::array<uint32_t, 512> m_keymapDirtyMasks{};

  // Bytes of the last reply that the transport placed in the receive buffer.
  uint32_t m_nReceived = 0;
  // Set while a sample download stream is open on the main output: its raw data bytes
  // are in flight, so any other message to this synth would land inside them. Transact
  // and the short messages refuse at once while it is set (they must not wait: the
  // caller may be a re-entrant call on the download's own thread).
  bool m_bDownloadOpen = false;
  // Set when the ports were to close while the download stream was open: they close once
  // the stream has ended (its announced bytes and F7 sent), never inside it. An open
  // meanwhile cancels it.
  bool m_bClosePending = false;
  // The thread whose sample unit (sample/sample_download.h) is open on this synth, and
  // how deeply its units nest (0: none open): a sample's data went in and its header has
  // not followed yet, so another thread's download waits.
  std::thread::id m_downloadUnitOwner;
  int m_nDownloadUnits = 0;
  // Set from the moment a request goes out until its reply came or it timed out: one
  // exchange in flight per synth, so a reply can only be the answer of the exchange that
  // is waiting for it. Transact waits (the library lock given up) while it is set.
  bool m_bExchanging = false;
  // The callers waiting for the exchange in flight to end, by ticket, in the order they
  // came: the turn goes to the first (no caller can take it twice in a row while others
  // wait), and only the first is woken when the turn comes free.
  struct TurnWaiter {
    uint64_t ticket;
    TaskLock::Waker* waker;
  };
  std::deque<TurnWaiter> m_exchangeQueue;
  uint64_t m_nExchangeTickets = 0;
  // Wakes the first caller in line, to take the turn or to find the ports closed.
  void WakeFirstInLine();
  // Set when the check after a timeout went unanswered too: the synth is silent (or
  // slower than its timeout), and its timeouts send no check until it answers again, so a
  // silent synth costs one timeout an exchange and a slow one no extra traffic.
  bool m_bSilent = false;
  // The port number of the main output, kept from its first open: reopening only the
  // input pairs it with the input of this number again. -1 before the first open.
  int16_t m_nPortNumber = -1;

  // One hand-off to the transport, as Transact and SendCanned make it.
  struct Exchange {
    MidiHandle output;
    uint32_t length;
    uint16_t mode;
    uint16_t timeout_ms;
  };
  // Called before each hand-off when set (diagnostics and tests watch the exchanges).
  std::function<void(const Exchange&)> m_exchangeObserver;

 private:
  void ClosePortsNow();

  CSorcomApp& app_;
};

}  // namespace sorcom
