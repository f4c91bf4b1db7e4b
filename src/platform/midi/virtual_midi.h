// The built-in virtual MIDI devices: the default MIDI backend, so the library runs on any
// machine. Output and input devices carry product names and are wired to emulated synths
// (sorcom_emu::Synth): an output to a synth's main or daughterboard port, an input to a
// synth whose replies it receives. A device wired to nothing (stray) swallows what is
// sent to it and never receives anything.
//
// Contract, as the platform's MIDI services behave:
//  - Devices are numbered from 0 in the order they were added; a bad number gives
//    kMmBadDeviceId. Capability records are written little-endian in the platform's
//    layouts, at most the stated size.
//  - One open per device: a second open gives kMmAllocated; a device made with an open
//    error fails every open with it. Handles are nonzero and unique among open ports.
//  - Short and long messages reach the wired synth port at once, on the calling thread.
//    LongMsg gives kMmError when the synth refuses the transmission, and reports kOutDone
//    to the output's callback on the calling thread once the bytes are delivered.
//  - A synth's replies reach each input device wired to it after the synth's reply delay,
//    as kInLongData on this object's own delivery thread, and only while that input is
//    open and started at the moment of arrival (otherwise they are dropped, as MIDI would).
//    Replies sent while no port of that input is open are dropped too. Closing or
//    resetting an input drops what is still on its way to it.
//  - A callback never runs after the Close of its port has returned (a callback may close
//    its own port).
//  - Wire pacing (off at start): a transmission of n bytes (a short message counts its
//    status and data bytes) sleeps n * 320 us, the time MIDI's 31,250 baud takes, before
//    the synth sees it; a reply of m bytes arrives m * 320 us after the synth sent it (on
//    top of the reply delay), and a synth's replies follow each other on its wire.
//  - GetInCaps with size 1 on an input wired to a synth is the driver's private command:
//    a 5-byte record {tag u16, command u16, volume u8}; 30 sets the synth's master volume,
//    31 writes it into byte 4. A wrong tag, an unknown command, a stray input or a synth
//    whose driver does not know the command leave the record alone: kMmInvalidParam.
//
// The device set can be replaced until Freeze() (the library freezes it at its first
// synth scan); later changes are refused. The emulated synths stay reachable throughout.
// All members may be called from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/midi/midi.h"

namespace sorcom_emu {
class Synth;
enum class Fault;
}  // namespace sorcom_emu

namespace sorcom {

// Port kinds of a virtual output device (the host interface uses the same values).
inline constexpr int kVirtualPortNone = 0;      // stray: wired to nothing
inline constexpr int kVirtualPortMain = 1;      // a synth's main port
inline constexpr int kVirtualPortDaughter = 2;  // a synth's daughterboard port

// What the capability records of the virtual devices report.
inline constexpr uint16_t kVirtualManufacturerId = 0x00F1;
inline constexpr uint16_t kVirtualDriverVersion = 0x0400;  // major 4, minor 0
inline constexpr uint16_t kVirtualProductMainOut = 1;
inline constexpr uint16_t kVirtualProductDaughterOut = 2;
inline constexpr uint16_t kVirtualProductSynthIn = 3;
inline constexpr uint16_t kVirtualProductStrayOut = 4;
inline constexpr uint16_t kVirtualProductStrayIn = 5;
inline constexpr uint16_t kTechnologyMidiPort = 1;
inline constexpr uint16_t kTechnologyWavetable = 6;
inline constexpr uint16_t kVirtualSynthVoices = 32;
inline constexpr uint16_t kVirtualSynthNotes = 32;
inline constexpr uint16_t kAllChannels = 0xFFFF;

// The default device set.
inline constexpr const char* kDefaultMainOutName = "DMQ Pro Main Synth Out 1";
inline constexpr const char* kDefaultDaughterOutName = "DMQ Pro Daughter Synth Out 1";
inline constexpr const char* kDefaultInName = "DMQ Pro Main Synth In 1";

class VirtualMidiSystem : public MidiSystem {
 public:
  // The default device set: one emulated synth (id 0) with output 0 on its main port,
  // output 1 on its daughterboard port and input 0 receiving its replies.
  VirtualMidiSystem();
  ~VirtualMidiSystem() override;
  VirtualMidiSystem(const VirtualMidiSystem&) = delete;
  VirtualMidiSystem& operator=(const VirtualMidiSystem&) = delete;

  // --- MidiSystem.
  uint16_t NumOutDevices() override;
  uint16_t NumInDevices() override;
  uint16_t GetOutCaps(uint16_t device, uint8_t* record, size_t size) override;
  uint16_t GetInCaps(uint16_t device, uint8_t* record, size_t size) override;
  uint16_t OpenOut(MidiHandle* handle, uint16_t device, MidiCallback callback) override;
  uint16_t CloseOut(MidiHandle handle) override;
  uint16_t ResetOut(MidiHandle handle) override;
  uint16_t ShortMsg(MidiHandle handle, uint32_t message) override;
  uint16_t LongMsg(MidiHandle handle, const uint8_t* data, size_t size) override;
  uint16_t OpenIn(MidiHandle* handle, uint16_t device, MidiCallback callback) override;
  uint16_t CloseIn(MidiHandle handle) override;
  uint16_t StartIn(MidiHandle handle) override;
  uint16_t StopIn(MidiHandle handle) override;
  uint16_t ResetIn(MidiHandle handle) override;
  uint16_t GetInId(MidiHandle handle, uint16_t* device) override;
  // Freezes the device set; the built-in devices are always there.
  std::string FixDevices() override {
    Freeze();
    return {};
  }

  // --- The device set. Every change is refused (false, -1) once frozen.
  // Removes every device and synth; ports still open are closed first.
  bool ClearDevices();
  // A new emulated synth; its id (0, 1, ...).
  int AddSynth();
  // An output device wired to port `port` (kVirtualPort...) of synth `synth`; a stray one
  // takes synth -1 and kVirtualPortNone. A nonzero `open_error` fails every open with that
  // code. Returns the device number, or -1 for an unknown synth or port kind.
  int AddOutput(std::string_view name, int synth, int port, uint16_t open_error);
  // An input device receiving the replies of `synth`, or stray (synth -1).
  int AddInput(std::string_view name, int synth, uint16_t open_error);
  // Whether the inputs of `synth` obey the driver's private volume command (they do when
  // the synth is made). False for an unknown synth.
  bool SetDriverKnowsVolume(int synth, bool knows);
  void Freeze();
  bool frozen() const;

  // --- The emulated synths. The pointer stays valid until the device set is cleared (so
  // for good once it is frozen); null for an unknown id.
  int NumSynths() const;
  sorcom_emu::Synth* EmulatedSynth(int id);

  // How many transmissions so far may have changed what an emulated synth's state file
  // holds: every long message to a main port but the whole requests that only read (item
  // queries and gets, the reports), and every master-volume command. Whoever keeps the
  // state file saves it only after this moved (or after a host control of a synth).
  uint64_t MemoryTraffic() const { return memory_traffic_.load(std::memory_order_relaxed); }

  // --- Input from outside the synths, as if a keyboard or a synth had sent it: delivered
  // on the delivery thread (kInData, kInLongData), only while the input is open and
  // started. kMmBadDeviceId for a bad device number.
  uint16_t InjectShort(uint16_t device, uint32_t message);
  uint16_t InjectLong(uint16_t device, const uint8_t* data, size_t size);

  // Blocks until everything queued for delivery so far has been delivered or dropped
  // (returns at once on the delivery thread itself).
  void WaitForDeliveries();

  // MIDI wire speed for every device: one byte in 320 microseconds.
  static constexpr std::chrono::microseconds kWireByteTime{320};
  void SetWirePacing(bool on);
  bool wire_pacing() const;
  // What a paced transmission does with its wire time (std::this_thread::sleep_for unless
  // replaced; a test records it instead). Null puts the sleep back.
  using PaceSleeper = std::function<void(std::chrono::microseconds)>;
  void SetPaceSleeper(PaceSleeper sleeper);

 private:
  using Clock = std::chrono::steady_clock;
  std::atomic<uint64_t> memory_traffic_{0};
  struct SynthEntry {
    std::shared_ptr<sorcom_emu::Synth> synth;
    bool driver_knows_volume = true;
    Clock::time_point reply_wire_free{};  // paced: when its last reply has arrived
  };
  struct Device {
    std::string name;
    int synth = -1;               // -1: stray
    int port = kVirtualPortNone;  // outputs only
    uint16_t open_error = 0;
    MidiHandle handle = 0;  // the open port, 0 when closed
  };
  struct Port {
    bool input = false;
    uint16_t device = 0;
    MidiCallback callback;  // fixed while the port is open
    bool started = false;
    std::vector<std::thread::id> running;  // threads inside its callback now
  };
  struct Delivery {
    MidiHandle handle = 0;
    bool is_long = false;
    uint32_t message = 0;
    std::vector<uint8_t> bytes;
  };
  using QueueKey = std::pair<Clock::time_point, uint64_t>;  // due time, then arrival

  void AddDefaultDevices();
  // The rest hold mu_ through `guard` on entry and on return.
  std::shared_ptr<Port> FindPort(MidiHandle handle, bool input) const;
  MidiHandle NextHandle();
  uint16_t Open(std::unique_lock<std::mutex>& guard, MidiHandle* handle, uint16_t device,
                MidiCallback callback, bool input);
  uint16_t Close(std::unique_lock<std::mutex>& guard, MidiHandle handle, bool input);
  // Blocks until no callback of the port runs on another thread.
  void WaitForCallbacks(std::unique_lock<std::mutex>& guard, const Port& port);
  void DropDeliveries(MidiHandle handle);
  // Sleeps the wire time of `bytes` when pacing is on (mu_ not held).
  void PaceTransmission(size_t bytes) const;
  void Enqueue(Clock::time_point due, Delivery delivery);
  void Invoke(std::unique_lock<std::mutex>& guard, const std::shared_ptr<Port>& port,
              MidiHandle handle, const MidiMessage& message);
  std::shared_ptr<sorcom_emu::Synth> SynthOf(int id) const;

  uint16_t DriverCommand(uint16_t device, uint8_t* record);
  void OnReply(const sorcom_emu::Synth* from, std::vector<uint8_t> reply);
  void Run();

  mutable std::mutex mu_;
  std::condition_variable wake_;  // the delivery thread: queue changed or stop
  std::condition_variable done_;  // a callback returned, or the queue ran dry
  std::vector<SynthEntry> synths_;
  std::vector<Device> outputs_;
  std::vector<Device> inputs_;
  std::map<MidiHandle, std::shared_ptr<Port>> ports_;
  MidiHandle last_handle_ = 0;
  std::map<QueueKey, Delivery> queue_;
  uint64_t arrivals_ = 0;
  bool delivering_ = false;
  bool frozen_ = false;
  bool stopping_ = false;
  bool pacing_ = false;
  PaceSleeper sleeper_;
  std::thread thread_;  // last: started once everything above exists
};

// An emulated synth's log in the host's format: per entry a port byte (1 main,
// 2 daughterboard), a kind byte (0 short, 1 SysEx), the message length as u32
// little-endian, then the message bytes. Returns the size of the whole log; writes the
// entries that fit whole into `capacity` bytes, in order, stopping at the first that does
// not (so what is written is always a prefix of the log).
size_t SerializeSynthLog(const sorcom_emu::Synth& synth, uint8_t* buffer, size_t capacity);

// The emulator fault of a host fault code (0 none, 1 silent, 2 refuse puts, 3 short
// reply, 4 garbled reply); false for any other code.
bool EmulatorFaultFromCode(int code, sorcom_emu::Fault* fault);

}  // namespace sorcom
