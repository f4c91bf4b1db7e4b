// The wire side of sorcom-synth: where the emulated synth's ports live. A wire hands the
// bytes that arrive on the synth's two receiving ports (main and daughterboard) to a
// receiver, in arrival order and cut anywhere, and sends the synth's replies out of its
// sending port ("DMQ Pro Main Synth In N").
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emulator/synth.h"
#include "platform/midi/jack_event_writer.h"

namespace sorcom_synth {

using Receiver = std::function<void(sorcom_emu::Port port, const uint8_t* data, size_t size)>;

class Wire {
 public:
  virtual ~Wire() = default;
  // Starts delivering to `receiver` (on a thread of the wire's own). False on failure,
  // with `error` set.
  virtual bool Start(Receiver receiver, std::string* error) = 0;
  // Stops delivering: once it returns the receiver is no longer called. Sending still
  // works until the wire is destroyed.
  virtual void Stop() = 0;
  // Sends one reply; blocks until it is on its way.
  virtual void Send(const std::vector<uint8_t>& bytes) = 0;
  // Lines for the caller to print once the ports exist ("main /dev/pts/3", ...).
  virtual std::vector<std::string> Describe() const = 0;
};

// The card's port names for port number n.
std::string MainOutName(int n);
std::string DaughterOutName(int n);
std::string MainInName(int n);

// JACK ports of a client named `client`; replies go out within `limits`. Arriving
// events larger than `drop_over` bytes are dropped without a word, as a network link that
// has no room for them does (0: none are).
std::unique_ptr<Wire> MakeJackWire(const std::string& client, int port_number,
                                   sorcom::JackLimits limits, size_t drop_over);
// Byte streams: `main_in` is read for the main port, `main_out` written with replies
// (the same path for a pseudo-terminal), `daughter_in` read for the daughterboard port
// (may be empty). With `make_ptys` the pseudo-terminals are made here instead and their
// paths described.
std::unique_ptr<Wire> MakeStreamWire(const std::string& main_in, const std::string& main_out,
                                     const std::string& daughter_in, bool make_ptys);

}  // namespace sorcom_synth
