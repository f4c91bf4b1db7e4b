// The SysEx transport: moves SysEx messages between the library and a synth's MIDI ports
// and routes audition input. The library relies on exactly this:
//
//  SENDRECVSYSEX sends the bytes that the out header describes on the given output. In
//  mode 1 it then waits on the synth's input (named in the transaction descriptor) for
//  the reply's complete SysEx message, blocking up to the timeout with the library lock
//  released, and copies at most the in header's buffer length of it, from its first byte,
//  into the in header's buffer. A reply is a message that the descriptor's reply match
//  accepts (any message when it has none); everything else is dropped as stray. In mode 0 it
//  returns once the bytes are delivered. It returns 0 when the exchange completed, nonzero
//  otherwise (the descriptor's status is then the outcome, nonzero = success).
//
//  ENABLEAUDITION, SETAUDITIONOUTPUT and SETRECHANNELIZECHANNEL route the channel messages
//  of the audition input to the chosen synth output, moved to the re-channelize channel
//  when one is set.
//
//  The three callbacks are what the library hands to the MIDI open calls: the output
//  handler for main and daughterboard outputs, the input handler for a synth's input
//  (which the library opens and never starts: starting it belongs to the transport), and
//  the audition handler for the audition input. They run on the MIDI layer's thread and
//  touch only the transport's own state, under its own lock.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "platform/midi/midi.h"

namespace sorcom {

class TaskLock;

// The platform's MIDI header: a data pointer, the buffer length, then fields the
// library leaves 0 (bytes recorded is filled in by the transport for a reply).
struct MidiHeader {
  uint8_t* data = nullptr;
  uint32_t buffer_length = 0;
  uint32_t bytes_recorded = 0;
  uint32_t user = 0;
  uint32_t flags = 0;
  MidiHeader* next = nullptr;
  uint32_t reserved = 0;
};

// Which messages answer a request: set by the caller, who knows what its replies look like.
struct ReplyMatch {
  // True when `message` (a complete SysEx message from its F0) can be the request's reply.
  // Runs on the MIDI thread under the transport's own lock: it only looks at the bytes.
  std::function<bool(std::span<const uint8_t> message)> answers;
  // True when some replies it accepts would fit another request just as well (they do not
  // name what they answer). The late reply of such a request that timed out is watched
  // for even after its input was reset, so that it cannot pass for another's.
  bool ambiguous = false;
  // False for a request whose late reply need not be looked out for (nothing takes the
  // reply for anything but what it is): its timeout leaves nothing owed.
  bool owe_if_late = true;
};

// The transaction descriptor, built by the caller for each exchange.
struct SysexTransaction {
  uint16_t mode = 0;  // 1: the caller reads data from the reply; 0: only the outcome
  uint16_t reserved = 0;
  MidiHandle input = 0;  // the synth's input handle (0 when its input is not open)
  MidiHeader* in_header = nullptr;
  uint16_t status = 0;                // set to 0 by the caller
  const ReplyMatch* match = nullptr;  // which replies are this request's (null: any)
};

class SysexTransport {
 public:
  // `lock` is the library lock, released while an exchange waits for its reply.
  SysexTransport(MidiSystem& midi, TaskLock& lock);
  ~SysexTransport();
  SysexTransport(const SysexTransport&) = delete;
  SysexTransport& operator=(const SysexTransport&) = delete;

  uint16_t SENDRECVSYSEX(MidiHandle output, MidiHeader* out_header, SysexTransaction* transaction,
                         uint16_t timeout_ms);
  int16_t ENABLEAUDITION(int16_t on);
  void SETAUDITIONOUTPUT(MidiHandle output);
  int16_t SETRECHANNELIZECHANNEL(int16_t channel);

  // Whether a reply of an exchange that timed out may still arrive on `input` and would
  // be taken for that late reply. Once an exchange on the input has been answered, every
  // reply owed before it is settled (a synth answers in order).
  bool OwesReplies(MidiHandle input);

  // The callbacks, ready to hand to MidiSystem::OpenOut / OpenIn.
  MidiCallback MIDIOUTPUTHANDLER();
  MidiCallback MIDIINPUTHANDLER();
  MidiCallback MIDIAUDITIONHANDLER();

 private:
  struct State;
  State* state_;
};

}  // namespace sorcom
