// See sysex_transport.h. Beyond what the library relies on, this transport behaves so:
//
//  SENDRECVSYSEX returns 0 when the exchange completed, otherwise a nonzero platform code:
//  kMmInvalidParam for a missing header or descriptor, a header whose data pointer is null
//  with a nonzero length, or a mode other than 0 and 1 (nothing is sent then); the output's
//  own error when LongMsg failed (a refused transmission: kMmError); in mode 1 the input's
//  error when it cannot be started, kMmInvalidHandle when the descriptor names no input
//  (both after sending), and kMmError when no reply came within the timeout. The
//  descriptor's status is never written. In mode 1 a timeout of 0 takes only a reply
//  that is already there once the bytes are sent. The reply is copied into the in
//  header's buffer by the waiting thread once it holds the library lock again, never by
//  the MIDI thread.
//
//  Exchanges in progress form a queue per input handle (a client may start one while
//  another waits with the library lock released). Each complete SysEx message arriving on
//  an input is the reply of the oldest exchange waiting on it whose reply match accepts it;
//  a message that none accepts, or that arrives while no exchange waits on its input, is
//  dropped as stray. When an exchange times out, its reply is recorded as owed on its
//  input, under the transport's own lock at the moment it withdraws: the next message
//  arriving there that its match accepts is taken for that late reply and dropped, so it
//  never answers an exchange another client starts on that input before this one has the
//  library lock back. Once it has, it resets the input, which drops whatever is still on
//  its way, and forgets the owed replies that name their requests (they can no longer be
//  mistaken). An owed reply whose match is ambiguous (it may not name its request) is
//  looked out for a while longer, for the exchange's own timeout after the reset: on a
//  real port the synth may still send it after the reset. A synth answers in order, so a
//  message taken as the reply of one exchange (waiting or owed) also ends what is owed for
//  the exchanges before it; at most kMaxOwed replies are owed per input. An exchange still
//  waiting on the input is then started again; a reply of its own that was dropped with
//  the rest makes it time out, so it never takes another's reply.
//
//  ENABLEAUDITION returns the previous state (0 or 1). SETRECHANNELIZECHANNEL takes 0-15
//  (channel messages are moved to that channel) or -1 (left on their own channel) and
//  returns 1; any other value is refused with 0 and changes nothing. SETAUDITIONOUTPUT(0)
//  means no output: nothing is forwarded. Only channel messages (0x80-0xEF) are forwarded;
//  system messages and SysEx from the audition input are not.
//
//  The callbacks share the transport's state through a reference count, so a callback
//  that comes late finds valid (idle) state even after the transport is gone.
#include "transport/sysex_transport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/task_lock.h"

namespace sorcom {
namespace {

// One exchange waiting for its reply: lives on the stack of SENDRECVSYSEX. The MIDI thread
// puts the reply here, not into the caller's buffer: that buffer is the synth's, and other
// library code (another client's exchange with the same synth) may use it while this one
// waits with the library lock released.
struct Exchange {
  MidiHandle input = 0;
  uint32_t capacity = 0;
  uint64_t order = 0;          // when it registered, among all exchanges of the transport
  ReplyMatch match;            // which messages are its reply (no `answers`: any)
  std::vector<uint8_t> reply;  // at most `capacity` bytes
  bool done = false;
  // A message it would have taken went to an older exchange's late reply instead: if this
  // one times out, its own reply may have been that message, and owing it would drop the
  // next exchange's in turn.
  bool maybe_answered = false;
  Exchange* next = nullptr;
};

using Clock = std::chrono::steady_clock;

// The reply of an exchange that timed out, which may still arrive on its input.
struct Owed {
  uint64_t order = 0;
  ReplyMatch match;
  Clock::time_point until = Clock::time_point::max();  // not looked for after this
};

// Replies owed per input beyond this are forgotten, oldest first (a synth that stays
// silent through a search of hundreds of numbers must not leave hundreds behind).
constexpr size_t kMaxOwed = 32;

bool Accepts(const ReplyMatch& match, std::span<const uint8_t> message) {
  return !match.answers || match.answers(message);
}

// What the MIDI thread may touch, under `mu`.
struct Shared {
  explicit Shared(MidiSystem& m) : midi(m) {}

  void Register(Exchange* x) {
    std::lock_guard<std::mutex> guard(mu);
    x->order = ++registered;
    Exchange** tail = &first;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = x;
  }
  void UnregisterLocked(Exchange* x) {
    for (Exchange** p = &first; *p != nullptr; p = &(*p)->next) {
      if (*p == x) {
        *p = x->next;
        return;
      }
    }
  }
  void Unregister(Exchange* x) {
    std::lock_guard<std::mutex> guard(mu);
    UnregisterLocked(x);
  }
  bool AnyWaitingOn(MidiHandle input) {
    std::lock_guard<std::mutex> guard(mu);
    for (const Exchange* x = first; x != nullptr; x = x->next) {
      if (x->input == input && !x->done) return true;
    }
    return false;
  }

  void OnInput(MidiHandle handle, const MidiMessage& message) {
    if (message.event != MidiEvent::kInLongData || message.data == nullptr || message.size == 0) {
      return;
    }
    const std::span<const uint8_t> bytes(message.data, message.size);
    std::lock_guard<std::mutex> guard(mu);
    // The oldest request the message may answer gets it: a waiting exchange, or a late
    // reply still owed by one that gave up.
    Exchange* waiting = first;
    while (waiting != nullptr &&
           (waiting->input != handle || waiting->done || !Accepts(waiting->match, bytes))) {
      waiting = waiting->next;
    }
    if (const auto it = owed.find(handle); it != owed.end()) {
      std::deque<Owed>& list = it->second;
      const Clock::time_point now = Clock::now();
      std::erase_if(list, [&](const Owed& o) { return o.until < now; });
      const auto o = std::find_if(list.begin(), list.end(), [&](const Owed& owed_reply) {
        return Accepts(owed_reply.match, bytes);
      });
      if (o != list.end() && (waiting == nullptr || o->order < waiting->order)) {
        // The late reply of an exchange that gave up: it answers nobody still waiting.
        if (waiting != nullptr) waiting->maybe_answered = true;
        list.erase(list.begin(), o + 1);
        if (list.empty()) owed.erase(it);
        return;
      }
      if (list.empty()) owed.erase(it);
    }
    if (waiting != nullptr) {
      const size_t n = std::min<size_t>(message.size, waiting->capacity);
      waiting->reply.assign(message.data, message.data + n);
      waiting->done = true;
      ForgetOwedBefore(handle, waiting->order);
      replied.notify_all();
      return;
    }
    // Stray: no request in progress on this input has such a reply.
  }

  // Under `mu`: the replies owed on `input` by exchanges older than `order` will not come
  // once a later one has been answered.
  void ForgetOwedBefore(MidiHandle input, uint64_t order) {
    const auto it = owed.find(input);
    if (it == owed.end()) return;
    std::erase_if(it->second, [&](const Owed& o) { return o.order < order; });
    if (it->second.empty()) owed.erase(it);
  }

  // Under `mu`: `x` timed out; its reply may still come, unless a message it would have
  // taken was already dropped as an older exchange's late reply (that may have been its
  // own, and owing it again would pass the loss on to the next exchange).
  void OweLocked(Exchange& x) {
    if (x.maybe_answered || !x.match.owe_if_late) return;
    std::deque<Owed>& list = owed[x.input];
    list.push_back(Owed{x.order, std::move(x.match), Clock::time_point::max()});
    while (list.size() > kMaxOwed) list.pop_front();
  }

  // After the input of `x` was reset: what is still owed there and names its request can
  // no longer be mistaken and is forgotten; an ambiguous reply of `x` itself is looked for
  // during `x`'s timeout again.
  void AfterReset(const Exchange& x, uint16_t timeout_ms) {
    std::lock_guard<std::mutex> guard(mu);
    const auto it = owed.find(x.input);
    if (it == owed.end()) return;
    std::erase_if(it->second, [](const Owed& o) { return !o.match.ambiguous; });
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (Owed& o : it->second) {
      if (o.order == x.order) o.until = until;
    }
    if (it->second.empty()) owed.erase(it);
  }

  void OnAudition(const MidiMessage& message) {
    if (message.event != MidiEvent::kInData) return;
    uint8_t status = static_cast<uint8_t>(message.message);
    if (status < 0x80 || status > 0xEF) return;
    MidiHandle output = 0;
    {
      std::lock_guard<std::mutex> guard(mu);
      if (!audition || audition_output == 0) return;
      output = audition_output;
      if (rechannel >= 0) status = static_cast<uint8_t>((status & 0xF0) | rechannel);
    }
    midi.ShortMsg(output, (message.message & 0x00FFFF00u) | status);
  }

  MidiSystem& midi;
  std::mutex mu;
  std::condition_variable replied;
  Exchange* first = nullptr;  // exchanges in progress, oldest first
  uint64_t registered = 0;    // exchanges registered so far
  // Per input, oldest first, the replies of timed-out exchanges that may still arrive;
  // each is dropped when it comes.
  std::map<MidiHandle, std::deque<Owed>> owed;
  bool audition = false;
  MidiHandle audition_output = 0;
  int rechannel = -1;  // -1: messages keep their channel
};

}  // namespace

struct SysexTransport::State {
  State(MidiSystem& midi, TaskLock& task_lock)
      : shared(std::make_shared<Shared>(midi)), lock(task_lock) {}
  std::shared_ptr<Shared> shared;
  TaskLock& lock;
};

SysexTransport::SysexTransport(MidiSystem& midi, TaskLock& lock) : state_(new State(midi, lock)) {}

SysexTransport::~SysexTransport() { delete state_; }

uint16_t SysexTransport::SENDRECVSYSEX(MidiHandle output, MidiHeader* out_header,
                                       SysexTransaction* transaction, uint16_t timeout_ms) {
  if (out_header == nullptr || transaction == nullptr) return kMmInvalidParam;
  if (out_header->data == nullptr && out_header->buffer_length != 0) return kMmInvalidParam;
  Shared& shared = *state_->shared;
  MidiSystem& midi = shared.midi;
  auto send = [&] { return midi.LongMsg(output, out_header->data, out_header->buffer_length); };

  if (transaction->mode == 0) return send();
  if (transaction->mode != 1) return kMmInvalidParam;
  MidiHeader* in = transaction->in_header;
  if (in == nullptr || (in->data == nullptr && in->buffer_length != 0)) return kMmInvalidParam;
  in->bytes_recorded = 0;

  if (transaction->input == 0) {
    const uint16_t sent = send();
    return sent != kMmNoError ? sent : static_cast<uint16_t>(kMmInvalidHandle);
  }

  // Waiting before the bytes go out: a synth may answer before LongMsg returns.
  uint8_t* const destination = in->data;
  Exchange exchange;
  exchange.input = transaction->input;
  exchange.capacity = in->buffer_length;
  if (transaction->match != nullptr) exchange.match = *transaction->match;
  shared.Register(&exchange);
  const uint16_t started = midi.StartIn(transaction->input);
  const uint16_t sent = send();
  if (sent != kMmNoError || started != kMmNoError) {
    shared.Unregister(&exchange);
    return sent != kMmNoError ? sent : started;
  }

  bool replied = false;
  state_->lock.ReleaseWhile([&] {
    std::unique_lock<std::mutex> guard(shared.mu);
    replied = shared.replied.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                                      [&] { return exchange.done; });
    // Withdrawn under the same hold: a reply that comes after this is nobody's. Until this
    // thread has the library lock back and resets the input, another client may start an
    // exchange on it; the reply still owed must not pass for that one's.
    shared.UnregisterLocked(&exchange);
    if (!replied) shared.OweLocked(exchange);
  });
  if (!replied) {
    // Done with the library lock held again, so no new exchange can register on the input
    // between the reset and the restart. The reset drops whatever is still on its way, so
    // a reply owed there that names its request can no longer be mistaken and is
    // forgotten (a reply that never came cannot make every later exchange on it lose its
    // own); an ambiguous one is looked for a while longer.
    midi.ResetIn(exchange.input);
    shared.AfterReset(exchange, timeout_ms);
    if (shared.AnyWaitingOn(exchange.input)) midi.StartIn(exchange.input);
    return kMmError;
  }
  // Copied with the library lock held again, so the buffer holds this exchange's reply
  // when the caller reads it, whatever ran while the lock was released.
  if (!exchange.reply.empty()) {
    std::memcpy(destination, exchange.reply.data(), exchange.reply.size());
  }
  in->bytes_recorded = static_cast<uint32_t>(exchange.reply.size());
  return kMmNoError;
}

bool SysexTransport::OwesReplies(MidiHandle input) {
  Shared& shared = *state_->shared;
  std::lock_guard<std::mutex> guard(shared.mu);
  const auto it = shared.owed.find(input);
  if (it == shared.owed.end()) return false;
  const Clock::time_point now = Clock::now();
  std::erase_if(it->second, [&](const Owed& o) { return o.until < now; });
  if (it->second.empty()) {
    shared.owed.erase(it);
    return false;
  }
  return true;
}

int16_t SysexTransport::ENABLEAUDITION(int16_t on) {
  Shared& shared = *state_->shared;
  std::lock_guard<std::mutex> guard(shared.mu);
  const bool previous = shared.audition;
  shared.audition = on != 0;
  return previous ? 1 : 0;
}

void SysexTransport::SETAUDITIONOUTPUT(MidiHandle output) {
  Shared& shared = *state_->shared;
  std::lock_guard<std::mutex> guard(shared.mu);
  shared.audition_output = output;
}

int16_t SysexTransport::SETRECHANNELIZECHANNEL(int16_t channel) {
  if (channel < -1 || channel > 15) return 0;
  Shared& shared = *state_->shared;
  std::lock_guard<std::mutex> guard(shared.mu);
  shared.rechannel = channel;
  return 1;
}

MidiCallback SysexTransport::MIDIOUTPUTHANDLER() {
  // Sends complete before LongMsg returns, so a finished transmission needs no action.
  return [](MidiHandle, const MidiMessage&) {};
}

MidiCallback SysexTransport::MIDIINPUTHANDLER() {
  std::shared_ptr<Shared> shared = state_->shared;
  return
      [shared](MidiHandle handle, const MidiMessage& message) { shared->OnInput(handle, message); };
}

MidiCallback SysexTransport::MIDIAUDITIONHANDLER() {
  std::shared_ptr<Shared> shared = state_->shared;
  return [shared](MidiHandle, const MidiMessage& message) { shared->OnAudition(message); };
}

}  // namespace sorcom
