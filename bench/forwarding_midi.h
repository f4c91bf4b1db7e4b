// A MIDI system that hands every call to another one. Benchmarks derive from it to count
// or drop what passes on its way to the virtual devices.
#pragma once

#include <string>

#include "platform/midi/midi.h"

namespace sorcom {

class ForwardingMidi : public MidiSystem {
 public:
  explicit ForwardingMidi(MidiSystem& inner) : inner_(inner) {}
  uint16_t NumOutDevices() override { return inner_.NumOutDevices(); }
  uint16_t NumInDevices() override { return inner_.NumInDevices(); }
  uint16_t GetOutCaps(uint16_t d, uint8_t* r, size_t s) override {
    return inner_.GetOutCaps(d, r, s);
  }
  uint16_t GetInCaps(uint16_t d, uint8_t* r, size_t s) override {
    return inner_.GetInCaps(d, r, s);
  }
  uint16_t OpenOut(MidiHandle* h, uint16_t d, MidiCallback c) override {
    return inner_.OpenOut(h, d, c);
  }
  uint16_t CloseOut(MidiHandle h) override { return inner_.CloseOut(h); }
  uint16_t ResetOut(MidiHandle h) override { return inner_.ResetOut(h); }
  uint16_t ShortMsg(MidiHandle h, uint32_t m) override { return inner_.ShortMsg(h, m); }
  uint16_t LongMsg(MidiHandle h, const uint8_t* data, size_t size) override {
    return inner_.LongMsg(h, data, size);
  }
  uint16_t OpenIn(MidiHandle* h, uint16_t d, MidiCallback c) override {
    return inner_.OpenIn(h, d, c);
  }
  uint16_t CloseIn(MidiHandle h) override { return inner_.CloseIn(h); }
  uint16_t StartIn(MidiHandle h) override { return inner_.StartIn(h); }
  uint16_t StopIn(MidiHandle h) override { return inner_.StopIn(h); }
  uint16_t ResetIn(MidiHandle h) override { return inner_.ResetIn(h); }
  uint16_t GetInId(MidiHandle h, uint16_t* d) override { return inner_.GetInId(h, d); }
  std::string FixDevices() override { return inner_.FixDevices(); }

 protected:
  // Protected so that an override can do its own work and still forward the call.
  MidiSystem& inner_;
};

}  // namespace sorcom
