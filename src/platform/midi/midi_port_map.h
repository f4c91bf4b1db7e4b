// The port-name mapping of the real MIDI backends: a small settings file of the library's
// own (never sorcom.ini, which another program shares), found as $SORCOM_MIDI_MAP, else
// "sorcom-midi.ini" in the library's directory. A missing file is an empty mapping.
//
//   [Port Names]           ; a backend's port name = the product name the library shows
//   system:midi_playback_3 = DMQ Pro Main Synth Out 1
//   [Raw Outputs]          ; extra byte-stream output devices of the raw MIDI backend
//   DMQ Pro Main Synth Out 1 = /dev/pts/7
//   [Raw Inputs]           ; extra byte-stream input devices
//   DMQ Pro Main Synth In 1 = /dev/pts/7
//   [JACK Limits]          ; caps of the JACK writer to a port group: bytes per event,
//   remote = 4, 64         ; bytes per period (a client's name, or a full port name)
//
// Lines are "name = value" with blanks around both ignored; section names match without
// regard to case, port names too; lines starting with ';' or '#' and lines without '='
// are ignored. Entries keep the file's order (the raw devices are numbered in it).
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorcom {

struct MidiPortMap {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  Entries renames;      // backend's name -> shown product name
  Entries raw_outputs;  // product name -> path
  Entries raw_inputs;
  Entries jack_limits;  // port group -> "event bytes, period bytes"

  // The product name of a port its backend knows under any of `names` (tried in order;
  // the first that has an entry wins), else `fallback`.
  std::string Rename(std::initializer_list<std::string_view> names, std::string fallback) const;
  // The [JACK Limits] value of the first of `groups` that has an entry.
  std::optional<std::string> JackLimitsOf(std::initializer_list<std::string_view> groups) const;
};

MidiPortMap ParseMidiPortMap(std::string_view text);
// Reads the file; a missing or unreadable file gives an empty mapping.
MidiPortMap ReadMidiPortMap(const std::string& path);
// $SORCOM_MIDI_MAP when set, else "sorcom-midi.ini" in `module_directory` ("" when that
// is unknown too).
std::string MidiPortMapPath(const std::string& module_directory);

}  // namespace sorcom
