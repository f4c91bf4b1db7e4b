// Channel-message state of the synth's main port.
#include "emulator/channel_state.h"

namespace sorcom_emu {

namespace {
constexpr uint8_t kBankSelect = 0;
constexpr uint8_t kDataEntryMsb = 6;
constexpr uint8_t kDataEntryLsb = 38;
constexpr uint8_t kNrpnLsb = 98;
constexpr uint8_t kNrpnMsb = 99;
constexpr uint8_t kRpnLsb = 100;
constexpr uint8_t kRpnMsb = 101;

bool ValidChannel(int channel) { return channel >= 0 && channel < ChannelState::kChannels; }
}  // namespace

ChannelState::ChannelState() = default;

// Control changes and program changes are the only messages that alter state; other statuses fall
// through. Masking the status to its low four bits keeps the index within the 16 channels, and
// masking the data to 7 bits keeps it within the 128 controllers.
void ChannelState::Apply(uint8_t status, uint8_t data1, uint8_t data2) {
  Channel& ch = channels_[status & 0x0F];
  data1 &= 0x7F;
  data2 &= 0x7F;
  switch (status & 0xF0) {
    case 0xB0:
      Control(ch, data1, data2);
      break;
    case 0xC0:
      // The bank counts at the moment of the program change, so a later bank select leaves the
      // program as it is. Bank 2 with program 5 gives 2 * 128 + 5 = 261.
      ch.program = ch.controllers[kBankSelect] * 128 + data1;
      break;
    default:
      break;
  }
}

void ChannelState::Control(Channel& ch, uint8_t number, uint8_t value) {
  ch.controllers[number] = value;
  switch (number) {
    case kRpnMsb:
      ch.rpn_msb = value;
      // Either half of the number switches the selection, while the other half keeps its earlier
      // value, 127 at first. The last select received decides where data entry goes.
      ch.selected = Selected::kRegistered;
      break;
    case kRpnLsb:
      ch.rpn_lsb = value;
      ch.selected = Selected::kRegistered;
      break;
    case kNrpnMsb:
      ch.nrpn_msb = value;
      ch.selected = Selected::kNonRegistered;
      break;
    case kNrpnLsb:
      ch.nrpn_lsb = value;
      ch.selected = Selected::kNonRegistered;
      break;
    case kDataEntryMsb:
      DataEntry(ch, true, value);
      break;
    case kDataEntryLsb:
      DataEntry(ch, false, value);
      break;
    default:
      break;
  }
}

// With nothing selected yet, neither branch runs and data entry changes no parameter.
void ChannelState::DataEntry(Channel& ch, bool msb, uint8_t value) {
  if (ch.selected == Selected::kRegistered) {
    // Registered parameter 0/1 is the fine tuning; the others are not modelled.
    if (ch.rpn_msb == 0 && ch.rpn_lsb == 1) (msb ? ch.tuning_msb : ch.tuning_lsb) = value;
  } else if (ch.selected == Selected::kNonRegistered) {
    // The effects presets are set by the coarse data entry alone.
    if (msb) nrpn_values_[(ch.nrpn_msb << 7) | ch.nrpn_lsb] = value;
  }
}

uint8_t ChannelState::controller(int channel, int number) const {
  if (!ValidChannel(channel) || number < 0 || number > 127) return 0;
  return channels_[channel].controllers[number];
}

int ChannelState::program(int channel) const {
  return ValidChannel(channel) ? channels_[channel].program : -1;
}

uint16_t ChannelState::fine_tuning(int channel) const {
  if (!ValidChannel(channel)) return 8192;
  const Channel& ch = channels_[channel];
  // The initial halves 0x40 and 0 give 64 * 128 = 8192, the centre an invalid channel also
  // reports.
  return static_cast<uint16_t>((ch.tuning_msb << 7) | ch.tuning_lsb);
}

// Gives -1 both for a number out of range and for a parameter never set.
int ChannelState::nrpn_value(int msb, int lsb) const {
  if (msb < 0 || msb > 127 || lsb < 0 || lsb > 127) return -1;
  const auto it = nrpn_values_.find((msb << 7) | lsb);
  return it == nrpn_values_.end() ? -1 : it->second;
}

}  // namespace sorcom_emu
