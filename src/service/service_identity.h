// What shapes the library state a service holds, fixed when the service starts: the
// emulated synths' memory file, the MIDI backend, wire pacing and the settings directory.
// A program reaches only a service of its own identity. Services for different memory
// files listen at different sockets (the default file at the base socket, any other at
// the base socket's name with a hash of the file), so they never meet; a service whose
// socket a program reaches with other options is refused by name, as are two services
// that would drive the same MIDI devices (any two on a backend other than the virtual
// devices).
//
// The environment gives it: $SORCOM_STATE (the memory file; default
// $XDG_STATE_HOME/sorcom/synth-0.state, else ~/.local/state/sorcom/synth-0.state),
// $SORCOM_MIDI (default "virtual"), $SORCOM_PACE ("1": the virtual devices at MIDI wire
// speed) and $SORCOM_WINDIR (the settings directory, see platform/files/paths.h).
#pragma once

#include <string>

#include "service/wire.h"

namespace sorcom::service {

struct Identity {
  std::string state;     // absolute path of the emulated memory file ("" when none)
  std::string backend;   // the MIDI backend's name, lower case
  bool pace = false;     // the virtual devices at MIDI wire speed
  std::string settings;  // absolute settings directory
  bool operator==(const Identity&) const = default;
};

// The default memory file ("" when no state directory can be formed).
std::string DefaultStatePath();

// This process's identity from its environment; relative paths are taken from the
// working directory.
Identity IdentityFromEnvironment();

// Whether the backend drives MIDI devices of the machine (anything but the virtual ones).
bool DrivesRealDevices(const Identity& identity);

// "state FILE, MIDI NAME, pacing on|off, settings DIR".
std::string Describe(const Identity& identity);

// The socket of the service for `identity`, given the base socket path.
std::string SocketFor(const std::string& base, const Identity& identity);

// The lock a service on real MIDI devices holds beside its socket, and the text it
// keeps there (its socket and identity) for the one-line refusal of a second one.
std::string MidiLockPathFor(const std::string& socket);

void EncodeIdentity(Writer& w, const Identity& identity);
// False when the reader failed.
bool DecodeIdentity(Reader& r, Identity& identity);

}  // namespace sorcom::service
