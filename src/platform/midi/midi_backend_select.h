// The MIDI layer the library sees: one stable object that hands every call to the backend
// in use, chosen by name: "virtual" (the built-in devices, the default), "alsa" (raw MIDI
// ports and mapped byte-stream paths) or "jack". The name comes from Choose(), else from
// $SORCOM_MIDI, else it is "virtual"; names match without regard to case.
//
// The backend starts at the first call that needs devices (normally the first synth scan)
// and is then kept; Choose() is refused from then on. A backend that cannot start (an
// unknown name, no JACK server, no raw MIDI device) leaves an empty device set, and the
// next FixDevices() returns the reason once, for the user. The port-name mapping is read
// when a real backend starts, from the path the mapping function gives.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/midi/midi.h"

namespace sorcom {

class VirtualMidiSystem;

class MidiBackendSelect : public MidiSystem {
 public:
  // `virtual_devices` outlives this object. `map_path` gives the mapping file's path.
  MidiBackendSelect(VirtualMidiSystem& virtual_devices, std::function<std::string()> map_path);
  ~MidiBackendSelect() override;

  // Sets the backend's name; false once a backend has started.
  bool Choose(std::string_view name);
  // Whether the built-in virtual devices are (or, not started yet, will be) in use.
  bool UsesVirtualDevices();

  uint16_t NumOutDevices() override { return Backend().NumOutDevices(); }
  uint16_t NumInDevices() override { return Backend().NumInDevices(); }
  uint16_t GetOutCaps(uint16_t device, uint8_t* record, size_t size) override {
    return Backend().GetOutCaps(device, record, size);
  }
  uint16_t GetInCaps(uint16_t device, uint8_t* record, size_t size) override {
    return Backend().GetInCaps(device, record, size);
  }
  uint16_t OpenOut(MidiHandle* handle, uint16_t device, MidiCallback callback) override {
    return Backend().OpenOut(handle, device, std::move(callback));
  }
  uint16_t CloseOut(MidiHandle handle) override { return Backend().CloseOut(handle); }
  uint16_t ResetOut(MidiHandle handle) override { return Backend().ResetOut(handle); }
  uint16_t ShortMsg(MidiHandle handle, uint32_t message) override {
    return Backend().ShortMsg(handle, message);
  }
  uint16_t LongMsg(MidiHandle handle, const uint8_t* data, size_t size) override {
    return Backend().LongMsg(handle, data, size);
  }
  uint16_t OpenIn(MidiHandle* handle, uint16_t device, MidiCallback callback) override {
    return Backend().OpenIn(handle, device, std::move(callback));
  }
  uint16_t CloseIn(MidiHandle handle) override { return Backend().CloseIn(handle); }
  uint16_t StartIn(MidiHandle handle) override { return Backend().StartIn(handle); }
  uint16_t StopIn(MidiHandle handle) override { return Backend().StopIn(handle); }
  uint16_t ResetIn(MidiHandle handle) override { return Backend().ResetIn(handle); }
  uint16_t GetInId(MidiHandle handle, uint16_t* device) override {
    return Backend().GetInId(handle, device);
  }
  std::string FixDevices() override;
  std::string TakeNotice() override;
  // The name of the backend chosen ("virtual" without a choice or $SORCOM_MIDI).
  std::string ChosenName();

 private:
  MidiSystem& Backend();
  std::string BackendName() const;  // with mu_ held

  VirtualMidiSystem& virtual_;
  const std::function<std::string()> map_path_;
  std::mutex mu_;
  std::string chosen_;                 // empty: $SORCOM_MIDI, else "virtual"
  std::unique_ptr<MidiSystem> owned_;  // a real backend, or the empty one
  std::atomic<MidiSystem*> active_{nullptr};
  std::string problem_;  // why the backend could not start, until reported
  std::string notice_;   // what the backend found amiss in the mapping, until reported
};

}  // namespace sorcom
