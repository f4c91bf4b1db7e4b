// See controls.h.
#include "synth/controls.h"

#include <algorithm>
#include <cmath>

#include "base/coding.h"
#include "frame/app.h"
#include "platform/midi/midi.h"
#include "resources/sysex_strings.h"
#include "synth/synth.h"
#include "synth/transact.h"
#include "transport/sysex_transport.h"

namespace sorcom {

namespace {

// The channel goes in the low four bits, so callers add 0-15 to these bases: 0xB0 + 2 is a
// controller message on the third channel.
constexpr uint8_t kControlChange = 0xB0;
constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kChannelCount = 16;

constexpr uint8_t kBankSelect = 0;
constexpr uint8_t kDataEntry = 6;
constexpr uint8_t kDataEntryLsb = 38;
constexpr uint8_t kReverbLevel = 91;
constexpr uint8_t kChorusLevel = 93;
constexpr uint8_t kNrpnLsb = 98;
constexpr uint8_t kNrpnMsb = 99;
constexpr uint8_t kRpnLsb = 100;
constexpr uint8_t kRpnMsb = 101;
constexpr uint8_t kRpnFineTuning = 1;
constexpr uint8_t kReverbParameter = 1;
constexpr uint8_t kChorusParameter = 2;

constexpr uint16_t kSent = 0;
constexpr uint16_t kPortClosed = 1;

// The status lands in the lowest byte, the order a short MIDI message is handed over in: 0xB0, 91,
// 64 becomes 0x00405BB0.
uint32_t PackShort(uint8_t status, uint8_t data1, uint8_t data2) {
  return static_cast<uint32_t>(status) | (static_cast<uint32_t>(data1) << 8) |
         (static_cast<uint32_t>(data2) << 16);
}

// Both outputs send through here. The platform's result is passed on unchanged, so callers test
// for success by comparing with kSent.
uint16_t SendOn(CSynth& synth, MidiHandle port, uint8_t status, uint8_t data1, uint8_t data2) {
  if (port == 0) return kPortClosed;
  return synth.app().platform().Midi().ShortMsg(port, PackShort(status, data1, data2));
}

// Cuts to eight bits, not seven, so it does not make a value fit for a data byte. Channel-message
// callers check the range first.
uint8_t Low(int16_t value) { return static_cast<uint8_t>(value & 0xFF); }

constexpr int16_t kDataMax = 0x7F;
constexpr int16_t kProgramMax = 128 * 128 - 1;  // bank 127, program 127

// A data byte of a channel message: a value of 0x80 or more would be read as a status
// byte on the wire (240 opens a SysEx, -1 is a system reset).
bool IsDataValue(int16_t value) { return value >= 0 && value <= kDataMax; }

bool IsChannel(int16_t channel) { return channel >= 0 && channel < kChannelCount; }
// Accepts 16 as well, so a caller must branch on it before adding the channel to a status byte.
bool IsChannelOrAll(int16_t channel) { return channel >= 0 && channel <= kAllChannels16; }

// Calls `send` for the channel, or for channels 0-15 in turn when it is 16.
template <typename Send>
void ForChannels(int16_t channel, Send&& send) {
  // Expects a channel that has passed IsChannelOrAll: the cast below would turn -1 into 255 and
  // spoil the status byte the callers build from it.
  if (channel == kAllChannels16) {
    for (uint8_t c = 0; c < kChannelCount; ++c) send(c);
  } else {
    send(static_cast<uint8_t>(channel));
  }
}

// The driver's private command on the device of the synth's open input; false when the
// input is closed or its device cannot be found. `volume` goes in, and comes back as the
// record's volume byte afterwards (unchanged when the driver did not take the command).
bool DriverCommand(CSynth& synth, uint16_t command, uint8_t* volume) {
  // The driver is addressed by device number, not by handle, so the open input is first translated
  // back to its device.
  if (synth.m_hMidiIn == 0) return false;
  MidiSystem& midi = synth.app().platform().Midi();
  uint16_t device = 0;
  if (midi.GetInId(synth.m_hMidiIn, &device) != kMmNoError) return false;
  // The command travels inside a capabilities request: tag at byte 0, command at byte 2, volume at
  // byte 4. The driver answers in the same record, so it must be filled before the call and read
  // after it.
  uint8_t record[kDriverCommandSize] = {};
  EncodeFixed16(record, kDriverCommandTag);
  EncodeFixed16(record + 2, command);
  record[4] = *volume;
  midi.GetInCaps(device, record, 1);
  *volume = record[4];
  // True means only that the request was made; the result of GetInCaps is not looked at. Callers
  // therefore load the volume byte with a sensible value beforehand.
  return true;
}

// NRPN 0/<parameter> with data entry = preset on channel 1; each message only after the
// one before it went out. True when all three did.
bool SendPresetMessages(CSynth& synth, uint8_t parameter, int16_t preset) {
  // The parameter must be selected before the data entry, which acts on whatever parameter was
  // selected last. Stopping at the first failure keeps the preset from landing on another one.
  // Reverb preset 5 goes out as B0 63 00, B0 62 01, B0 06 05.
  return SendShortMsg(synth, kControlChange, kNrpnMsb, 0) == kSent &&
         SendShortMsg(synth, kControlChange, kNrpnLsb, parameter) == kSent &&
         SendShortMsg(synth, kControlChange, kDataEntry, Low(preset)) == kSent;
}

// The same three messages on the daughterboard output, all of them whatever they do.
void SendDaughterPresetMessages(CSynth& synth, uint8_t parameter, int16_t preset) {
  SendDaughterShortMsg(synth, kControlChange, kNrpnMsb, 0);
  SendDaughterShortMsg(synth, kControlChange, kNrpnLsb, parameter);
  SendDaughterShortMsg(synth, kControlChange, kDataEntry, Low(preset));
}

// Both arguments are checked before the first send, so a refused call reaches no channel. A failed
// send on one channel does not stop the others.
void SetLevel(CSynth& synth, uint8_t controller, int16_t channel, int16_t level) {
  if (!IsChannelOrAll(channel) || !IsDataValue(level)) return;
  ForChannels(channel, [&](uint8_t c) {
    SendShortMsg(synth, static_cast<uint8_t>(kControlChange + c), controller, Low(level));
  });
}

}  // namespace

// The refusal during a download is a failure to callers that compare with kSent, so a main preset
// chosen then is kept in the synth but not written to the settings.
uint16_t SendShortMsg(CSynth& synth, uint8_t status, uint8_t data1, uint8_t data2) {
  // Inside an open download stream the message would become sample data.
  if (synth.m_bDownloadOpen) return kMidiErrNotReady;
  return SendOn(synth, synth.m_hMidiOut, status, data1, data2);
}

uint16_t SendDaughterShortMsg(CSynth& synth, uint8_t status, uint8_t data1, uint8_t data2) {
  return SendOn(synth, synth.m_hDaughterOut, status, data1, data2);
}

// The member is stored first and at full width, so the getter has a value to report without a
// driver; the driver receives the low byte only.
void SetSynthVolume(CSynth& synth, int16_t volume) {
  synth.m_nMasterVolume = volume;
  uint8_t byte = Low(volume);
  DriverCommand(synth, kDriverSetMasterVolume, &byte);
}

int16_t GetSynthVolume(CSynth& synth) {
  // Loading the byte with the stored volume makes an ignored command harmless: a volume of 0-255
  // is read back as it was.
  uint8_t byte = Low(synth.m_nMasterVolume);
  if (DriverCommand(synth, kDriverGetMasterVolume, &byte)) synth.m_nMasterVolume = byte;
  return synth.m_nMasterVolume;
}

TuningData TuningValue(int16_t cents) {
  // Shifts -100..+100 cents to 0..200 before scaling. 0 cents gives 8192, sent as LSB 0 and MSB
  // 64; 50 cents gives 12288, LSB 0 and MSB 96; 100 cents gives 16384, one too many for 14 bits,
  // and is clamped to 127 and 127.
  double v = (static_cast<double>(cents) + 100.0) * 81.92;
  v = std::clamp(v, 0.0, 16383.0);  // below -100 cents there is nothing lower than 0
  const int value = static_cast<int>(std::floor(v));
  return TuningData{static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>((value >> 7) & 0x7F)};
}

void SetTuning(CSynth& synth, int16_t channel, int16_t cents) {
  if (!IsChannelOrAll(channel)) return;
  if (channel == kAllChannels16) {
    // The cents are stored before anything is sent and whatever the sends return, so the table
    // holds the last request even when the output is closed.
    std::fill(synth.m_tuning.begin(), synth.m_tuning.begin() + kChannelCount, cents);
  } else {
    synth.m_tuning[static_cast<size_t>(channel)] = cents;
  }
  const TuningData data = TuningValue(cents);
  ForChannels(channel, [&](uint8_t c) {
    const uint8_t status = static_cast<uint8_t>(kControlChange + c);
    // Both halves of the parameter number come before the data, so that the value reaches fine
    // tuning. 50 cents on channel 2 goes out as B2 64 01, B2 65 00, B2 26 00, B2 06 60.
    SendShortMsg(synth, status, kRpnLsb, kRpnFineTuning);
    SendShortMsg(synth, status, kRpnMsb, 0);
    SendShortMsg(synth, status, kDataEntryLsb, data.lsb);
    SendShortMsg(synth, status, kDataEntry, data.msb);
  });
}

int16_t GetTuning(const CSynth& synth, int16_t channel) {
  if (!IsChannelOrAll(channel)) return 0;
  // Index 16 is let through, so m_tuning needs at least 17 entries.
  return synth.m_tuning[static_cast<size_t>(channel)];
}

void SendProgramChange(CSynth& synth, int16_t channel, int16_t program) {
  if (!IsChannel(channel) || program < 0 || program > kProgramMax) return;
  // Program 300 becomes bank 2, program 44; program 5 stays in bank 0 as it is.
  const int16_t bank = static_cast<int16_t>(program / 128);
  const int16_t p = bank != 0 ? static_cast<int16_t>(program % 128) : program;
  const auto c = static_cast<uint8_t>(channel);
  // The bank has to be sent first because a bank select takes effect with the next program change.
  SendShortMsg(synth, static_cast<uint8_t>(kControlChange + c), kBankSelect, Low(bank));
  if (SendShortMsg(synth, static_cast<uint8_t>(kProgramChange + c), Low(p), 0) == kSent) {
    // Going back to bank 0 keeps a later program change without its own bank select from picking
    // up this bank. It is skipped when the program change did not go out.
    SendShortMsg(synth, static_cast<uint8_t>(kControlChange + c), kBankSelect, 0);
  }
}

void SetReverbLevel(CSynth& synth, int16_t channel, int16_t level) {
  SetLevel(synth, kReverbLevel, channel, level);
}

void SetChorusLevel(CSynth& synth, int16_t channel, int16_t level) {
  SetLevel(synth, kChorusLevel, channel, level);
}

void SetReverbPreset(CSynth& synth, int16_t preset) {
  if (!IsDataValue(preset)) return;
  // Stored before sending: after a failed send the synth holds the new number while the settings
  // keep the old one.
  synth.m_nReverbPreset = preset;
  if (SendPresetMessages(synth, kReverbParameter, preset)) {
    synth.app().settings().WriteReverbPreset(synth.name(), preset);
  }
}

void SetChorusPreset(CSynth& synth, int16_t preset) {
  if (!IsDataValue(preset)) return;
  synth.m_nChorusPreset = preset;
  if (SendPresetMessages(synth, kChorusParameter, preset)) {
    synth.app().settings().WriteChorusPreset(synth.name(), preset);
  }
}

void SetDaughterReverbLevel(CSynth& synth, int16_t level) {
  if (!IsDataValue(level)) return;
  SendDaughterShortMsg(synth, kControlChange, kReverbLevel, Low(level));
}

void SetDaughterChorusLevel(CSynth& synth, int16_t level) {
  if (!IsDataValue(level)) return;
  SendDaughterShortMsg(synth, kControlChange, kChorusLevel, Low(level));
}

void SetDaughterReverbPreset(CSynth& synth, int16_t preset) {
  if (!IsDataValue(preset)) return;
  synth.m_nDaughterReverbPreset = preset;
  SendDaughterPresetMessages(synth, kReverbParameter, preset);
  synth.app().settings().WriteDaughterReverbPreset(synth.name(), preset);
}

void SetDaughterChorusPreset(CSynth& synth, int16_t preset) {
  if (!IsDataValue(preset)) return;
  synth.m_nDaughterChorusPreset = preset;
  SendDaughterPresetMessages(synth, kChorusParameter, preset);
  synth.app().settings().WriteDaughterChorusPreset(synth.name(), preset);
}

uint16_t FxPresetBlock(int16_t preset) {
  switch (preset) {
    case 1:
      return 112;
    case 2:
      return 114;
    case 3:
      return 115;
    case 4:
      return 119;
    case 5:
      return 117;
    case 6:
      return 118;
    case 7:
      return 110;
    case 8:
      return 116;
    default:
      return 0;
  }
}

void SetDaughterFxPreset(CSynth& synth, int16_t preset) {
  // There is no range check here, unlike the reverb and chorus presets: 9 sends nothing, yet is
  // stored and written.
  synth.m_nDaughterFxPreset = preset;
  if (preset == 0) {
    const auto lead_in = FindSysexString(kSysexLeadIn);
    // Guards the fixed-length read below: a lead-in string that is too short is not sent at all.
    if (lead_in.size() >= kSysexLeadLength) {
      SendCanned(synth, lead_in.data(), kSysexLeadLength, 0, 0);
    }
  } else if (const uint16_t block = FxPresetBlock(preset); block != 0) {
    SendPresetBlock(block, synth);
  }
  synth.app().settings().WriteDaughterFxPreset(synth.name(), preset);
}

int16_t SelectAuditionInput(CSorcomApp& app, int16_t device) {
  MidiSystem& midi = app.platform().Midi();
  // Closing comes before the test for -1, so passing -1 is how a caller just closes the input. It
  // also means a failed open leaves no audition input, not the previous one.
  app.CloseAuditionInput();
  if (device == -1) return 1;
  MidiHandle handle = 0;
  if (midi.OpenIn(&handle, static_cast<uint16_t>(device), app.transport().MIDIAUDITIONHANDLER()) !=
          kMmNoError ||
      handle == 0) {
    return 0;
  }
  // The handle is kept only once the open has succeeded. The result of StartIn is not examined, so
  // 1 reports the open alone.
  app.m_hAuditionIn = handle;
  midi.StartIn(handle);
  return 1;
}

int16_t EnableAudition(CSorcomApp& app, int16_t on) {
  // The wish must be stored before the early return, or a change made during a download would be
  // lost when audition is restored.
  app.m_bAudition = on;
  if (app.m_nDownloadsOpen > 0) return 0;
  return app.transport().ENABLEAUDITION(on);
}

}  // namespace sorcom
