// The records that make a WAV file playable: a keymap with one entry spanning the whole
// keyboard, and a program with one layer (one channel) or two layers (one per channel of
// a two-channel file). The drum table gives, for each drum note, the sample-header
// number that the synth's drum kit plays. Names are the file name's last path component
// as given (either separator), at most 16 characters, zero-padded.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace sorcom {

inline constexpr size_t kDefaultKeymapSize = 28;
inline constexpr size_t kDefaultMonoProgramSize = 78;
inline constexpr size_t kDefaultStereoProgramSize = 130;

std::vector<uint8_t> MakeDefaultKeymapRecord(uint16_t keymap, uint16_t sample_header,
                                             std::string_view name);
std::vector<uint8_t> MakeDefaultProgramRecord(uint16_t program, uint16_t keymap,
                                              std::string_view name);
std::vector<uint8_t> MakeDefaultStereoProgramRecord(uint16_t program, uint16_t first_keymap,
                                                    uint16_t second_keymap, std::string_view name);

// The drum kit's sample-header number for a drum note; -1 for notes without a drum sample
// and for anything outside 0-127.
int DrumSampleNumber(int note);
// The second sample-header number that gets the same data (note 34: 78, note 87: 171);
// -1 for every other note.
int DrumSecondSampleNumber(int note);

}  // namespace sorcom
