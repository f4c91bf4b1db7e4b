// The MIDI layer over real ports that carry byte streams (raw MIDI devices, byte-stream
// paths, JACK ports): the device set, handles, one open per device, the reader thread of
// each open input with its stream parser, and the callbacks, as midi.h promises them.
// A backend supplies only the device names and how a device is opened, read and written.
//
// Contract, beyond midi.h:
//  - The device set is fixed when the layer is made; FixDevices() changes nothing.
//  - ShortMsg writes the status and as many data bytes as the status takes. LongMsg
//    writes the bytes as given (a sample download is one message cut over several calls)
//    and returns once the backend has delivered them; kOutDone is then reported on the
//    calling thread. A port that is gone or stalled makes the write fail (kMmError).
//  - Each open input has a reader thread that parses what arrives (running status,
//    real-time bytes anywhere, interrupted SysEx dropped, SysEx longer than the receive
//    limit dropped) and reports it only while the input is started. A port that vanishes
//    leaves its input silent; nothing then waits on it but its Close.
//  - There is no driver command: GetInCaps with size 1 gives kMmInvalidParam.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/midi/midi.h"

namespace sorcom {

// One open device, in one direction.
class MidiStreamPort {
 public:
  virtual ~MidiStreamPort() = default;
  // Output: writes every byte; kMmNoError once they are delivered, kMmError when the port
  // is gone, stalls, or was cancelled.
  virtual uint16_t Write(const uint8_t* data, size_t size) {
    (void)data;
    (void)size;
    return kMmError;
  }
  // Input: blocks until bytes arrive and returns how many (> 0); 0 once Cancel() was
  // called or the port is gone for good. Never spins.
  virtual size_t Read(uint8_t* buffer, size_t capacity) {
    (void)buffer;
    (void)capacity;
    return 0;
  }
  // Makes a blocked Read or Write return at once, and every later one (any thread).
  virtual void Cancel() {}
};

class MidiStreamBackend {
 public:
  virtual ~MidiStreamBackend() = default;
  // Opens device `device` of the backend's output or input list. Platform error codes.
  virtual uint16_t Open(bool input, uint16_t device, std::unique_ptr<MidiStreamPort>* port) = 0;
};

class StreamMidiSystem : public MidiSystem {
 public:
  // The largest SysEx an input keeps; longer ones are dropped.
  static constexpr size_t kMaxInputSysex = 64 * 1024;

  StreamMidiSystem(std::unique_ptr<MidiStreamBackend> backend, std::vector<std::string> outputs,
                   std::vector<std::string> inputs, uint16_t driver_version);
  ~StreamMidiSystem() override;
  StreamMidiSystem(const StreamMidiSystem&) = delete;
  StreamMidiSystem& operator=(const StreamMidiSystem&) = delete;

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
  std::string FixDevices() override { return {}; }

 private:
  struct Port;
  std::shared_ptr<Port> Find(MidiHandle handle, bool input);
  uint16_t Open(MidiHandle* handle, uint16_t device, MidiCallback callback, bool input);
  uint16_t Close(MidiHandle handle, bool input);
  uint16_t Write(MidiHandle handle, const uint8_t* data, size_t size, bool report_done);
  void ReadLoop(const std::shared_ptr<Port>& port, MidiHandle handle);

  const std::unique_ptr<MidiStreamBackend> backend_;
  const std::vector<std::string> outputs_;
  const std::vector<std::string> inputs_;
  const uint16_t version_;
  std::mutex mu_;
  std::map<MidiHandle, std::shared_ptr<Port>> ports_;
  std::vector<bool> out_open_;
  std::vector<bool> in_open_;
  MidiHandle last_handle_ = 0;
};

}  // namespace sorcom
