// The synth controls: what a listener hears. Master volume through the card driver's
// private command, fine tuning per channel (registered parameter 0/1), reverb and chorus
// levels (controllers 91 and 93) and presets (non-registered parameters 0/1 and 0/2),
// program changes with bank select, the daughterboard's levels, presets and canned
// effects presets, and the audition input.
//
// Channel messages go out with SendShortMsg on the main output (a closed output sends
// nothing and counts as a failure, 1) or SendDaughterShortMsg on the daughterboard output.
// Channels are 0-15; 16 means all sixteen where a control allows it, and anything else is
// refused: nothing stored, nothing sent. Levels and presets are data bytes, 0-127, and
// program numbers 0-16383 (bank = program / 128); any other value is refused the same
// way (nothing sent, nothing stored, no settings key written), so no byte of 0x80 or more
// ever goes out as a data byte and the keys always hold what was sent.
// Preset choices are kept in the synth and written to its section of sorcom.ini.
// Every operation runs with the library lock held.
#pragma once

#include <cstdint>

namespace sorcom {

class CSorcomApp;
class CSynth;

inline constexpr int16_t kAllChannels16 = 16;

// 0 when the message was sent; 1 (nothing sent) when the port is closed; otherwise the
// platform's error.
uint16_t SendShortMsg(CSynth& synth, uint8_t status, uint8_t data1, uint8_t data2);
uint16_t SendDaughterShortMsg(CSynth& synth, uint8_t status, uint8_t data1, uint8_t data2);

// --- Master volume. Without an open input the driver cannot be reached: no command is
// sent and the getter reports m_nMasterVolume. A driver that does not know the command
// leaves the byte as it was, which is m_nMasterVolume's.
void SetSynthVolume(CSynth& synth, int16_t volume);
int16_t GetSynthVolume(CSynth& synth);

// --- Tuning.
struct TuningData {
  uint8_t lsb;
  uint8_t msb;
};
// The 14-bit fine-tuning value of `cents` (8192 = centre, 81.92 steps per cent), clamped
// to 0-16383, as data entry LSB and MSB.
TuningData TuningValue(int16_t cents);
// Stores the cents for the channel (16: channels 0-15) and sends RPN 0/1 with its value.
void SetTuning(CSynth& synth, int16_t channel, int16_t cents);
// The stored cents of channel 0-16; 0 for any other channel.
int16_t GetTuning(const CSynth& synth, int16_t channel);

// --- Program change: bank select (program / 128), program change, bank select 0 again.
// Channels 0-15 only.
void SendProgramChange(CSynth& synth, int16_t channel, int16_t program);

// --- Effect levels on a channel, or on channels 0-15 in turn for 16.
void SetReverbLevel(CSynth& synth, int16_t channel, int16_t level);
void SetChorusLevel(CSynth& synth, int16_t channel, int16_t level);

// --- Presets: stored in the synth; sent as NRPN 0/1 (reverb) or 0/2 (chorus) on channel
// 1, each message only after the one before it went out; the key is written only when all
// three did.
void SetReverbPreset(CSynth& synth, int16_t preset);
void SetChorusPreset(CSynth& synth, int16_t preset);

// --- The daughterboard: levels and presets on its own output, the presets sent and
// written whatever the port does.
void SetDaughterReverbLevel(CSynth& synth, int16_t level);
void SetDaughterChorusLevel(CSynth& synth, int16_t level);
void SetDaughterReverbPreset(CSynth& synth, int16_t preset);
void SetDaughterChorusPreset(CSynth& synth, int16_t preset);
// Effects presets 0-8 as canned SysEx blocks (0: the lead-in only; others: nothing);
// stored and written under "Daughterboard FX Preset" in every case.
void SetDaughterFxPreset(CSynth& synth, int16_t preset);
// The canned block of effects preset 1-8; 0 for any other.
uint16_t FxPresetBlock(int16_t preset);

// --- Audition input: closes the open audition input, then opens and starts `device`
// with the transport's audition handler (-1: none). 1 on success or for -1, 0 when the
// port could not be opened.
int16_t SelectAuditionInput(CSorcomApp& app, int16_t device);

// --- Audition on or off as the client asks (m_bAudition keeps the wish). While a sample
// download stream is open the wish is only kept: the download switches audition back to
// it when the stream has ended, since forwarded channel messages would otherwise land
// inside the stream. Answers the transport's state before the call (0 while a download
// holds audition off).
int16_t EnableAudition(CSorcomApp& app, int16_t on);

}  // namespace sorcom
