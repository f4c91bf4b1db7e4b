// What the synth remembers of the channel messages on its main port: the last value of
// every controller per channel, the registered and non-registered parameter selected by
// controllers 101/100 and 99/98 with data entry 6 (MSB) and 38 (LSB), the fine tuning
// (registered parameter 0/1, 14 bits, 8192 = centre), the last data entry of each
// non-registered parameter (the synth's effects presets, whatever channel selects them),
// and program changes combined with the bank select (controller 0) in force.
// Not thread-safe: the owning Synth serialises access.
#pragma once

#include <array>
#include <cstdint>
#include <map>

namespace sorcom_emu {

class ChannelState {
 public:
  static constexpr int kChannels = 16;

  ChannelState();

  // One channel message: status byte with its (7-bit) data bytes.
  void Apply(uint8_t status, uint8_t data1, uint8_t data2);

  uint8_t controller(int channel, int number) const;
  int program(int channel) const;
  uint16_t fine_tuning(int channel) const;
  int nrpn_value(int msb, int lsb) const;

 private:
  enum class Selected { kNone, kRegistered, kNonRegistered };
  struct Channel {
    std::array<uint8_t, 128> controllers{};
    Selected selected = Selected::kNone;
    uint8_t rpn_msb = 127, rpn_lsb = 127;
    uint8_t nrpn_msb = 127, nrpn_lsb = 127;
    uint8_t tuning_msb = 0x40, tuning_lsb = 0;
    int program = -1;
  };
  void Control(Channel& ch, uint8_t number, uint8_t value);
  void DataEntry(Channel& ch, bool msb, uint8_t value);

  std::array<Channel, kChannels> channels_;
  std::map<int, int> nrpn_values_;  // (msb << 7 | lsb) -> last data entry MSB
};

}  // namespace sorcom_emu
