// MIDI devices: the stand-in for the platform's MIDI output and input services and the
// card's driver. Devices are numbered from 0 and carry product names; handles are
// nonzero 16-bit values. Results are the platform's error codes (0 = success).
//
// Callbacks run on the MIDI layer's own thread (input data) or on the calling thread
// (output done). They must touch only their own state under their own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace sorcom {

using MidiHandle = uint16_t;

// The platform's error codes.
enum : uint16_t {
  kMmNoError = 0,
  kMmError = 1,
  kMmBadDeviceId = 2,
  kMmNotEnabled = 3,
  kMmAllocated = 4,
  kMmInvalidHandle = 5,
  kMmNoDriver = 6,
  kMmNoMemory = 7,
  kMmInvalidParam = 11,
  kMidiErrNotReady = 67,
};

// Capability records in the platform's layouts.
inline constexpr size_t kMidiOutCapsSize = 50;  // mid u16, pid u16, version u16, name[32],
                                                // technology u16, voices u16, notes u16,
                                                // channel mask u16, support u32
inline constexpr size_t kMidiInCapsSize = 38;   // mid u16, pid u16, version u16, name[32]
inline constexpr size_t kMidiCapsNameOffset = 6;
inline constexpr size_t kMidiCapsNameSize = 32;

// The driver's private command, passed to GetInCaps in place of the record with size 1:
// tag u16, command u16 (30 set master volume, 31 get master volume), volume u8.
inline constexpr size_t kDriverCommandSize = 5;
inline constexpr uint16_t kDriverCommandTag = 0x4B5A;
inline constexpr uint16_t kDriverSetMasterVolume = 30;
inline constexpr uint16_t kDriverGetMasterVolume = 31;

// What a port reports to its callback.
enum class MidiEvent {
  kOutDone,     // an output transmission finished
  kInData,      // input: one short message in `message`
  kInLongData,  // input: one complete SysEx message in `data`/`size`
};
struct MidiMessage {
  MidiEvent event;
  uint32_t message = 0;           // short message: status low byte, data1, data2
  const uint8_t* data = nullptr;  // long data; valid only during the callback
  size_t size = 0;
};
using MidiCallback = std::function<void(MidiHandle, const MidiMessage&)>;

class MidiSystem {
 public:
  virtual ~MidiSystem() = default;

  virtual uint16_t NumOutDevices() = 0;
  virtual uint16_t NumInDevices() = 0;
  // Fills min(size, record size) bytes of the capability record.
  virtual uint16_t GetOutCaps(uint16_t device, uint8_t* record, size_t size) = 0;
  // Fills the input record; with size 1 the buffer is the driver's private command record
  // (kDriverCommandSize bytes) instead.
  virtual uint16_t GetInCaps(uint16_t device, uint8_t* record, size_t size) = 0;

  virtual uint16_t OpenOut(MidiHandle* handle, uint16_t device, MidiCallback callback) = 0;
  virtual uint16_t CloseOut(MidiHandle handle) = 0;
  virtual uint16_t ResetOut(MidiHandle handle) = 0;
  virtual uint16_t ShortMsg(MidiHandle handle, uint32_t message) = 0;
  // One SysEx transmission; returns once the bytes are delivered.
  virtual uint16_t LongMsg(MidiHandle handle, const uint8_t* data, size_t size) = 0;

  virtual uint16_t OpenIn(MidiHandle* handle, uint16_t device, MidiCallback callback) = 0;
  virtual uint16_t CloseIn(MidiHandle handle) = 0;
  virtual uint16_t StartIn(MidiHandle handle) = 0;
  virtual uint16_t StopIn(MidiHandle handle) = 0;
  // Stops the input and drops every message not yet handed to its callback; once it
  // returns, no message that arrived before it reaches the callback.
  virtual uint16_t ResetIn(MidiHandle handle) = 0;
  // The device number of an open input.
  virtual uint16_t GetInId(MidiHandle handle, uint16_t* device) = 0;

  // Fixes the device set for the rest of the layer's life: the synth scan calls it before
  // it walks the devices, so the numbers it sees stay the numbers of the same devices.
  // Returns why no devices are available when the MIDI system behind the layer could not
  // be reached (a text for the user, to follow "No MIDI devices are available: "), else
  // "". That text is given once; later calls return "".
  virtual std::string FixDevices() { return {}; }
  // After FixDevices: what the user should know of the device set although devices are
  // available (the port-name mapping names ports the MIDI system does not have), a text
  // to follow "The MIDI port-name mapping: ", else "". Given once.
  virtual std::string TakeNotice() { return {}; }
};

// Reads the product name out of a capability record.
std::string CapsProductName(const uint8_t* record, size_t size);

// Writes the capability record of a plain MIDI port (a port of another make than the
// built-in devices): manufacturer and product 0, the given driver version and product
// name (cut to fit the name field with its NUL), technology "MIDI port", no voices,
// every channel. At most `size` bytes of the record are written; kMmInvalidParam for a
// null record.
uint16_t FillPortCaps(bool output, const std::string& name, uint16_t version, uint8_t* record,
                      size_t size);

}  // namespace sorcom
