// See jack_midi.h. Each open port owns a slot of a fixed table that the process callbacks
// walk, each client's callback the slots of its own ports. A slot's fields are set before its state
// turns to kRunning (release) and read by the process callback only after it saw kRunning
// (acquire); closing turns it to kClosing and waits two periods before the port and its ring go, so
// the callback is never inside a slot that is being freed. Writers and readers wait on the slot's
// semaphore, which the callback posts (sem_post neither blocks nor allocates).
#include "platform/midi/jack_midi.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <semaphore.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "base/ascii.h"
#include "platform/midi/byte_ring.h"
#include "platform/midi/jack_event_writer.h"
#include "platform/midi/stream_midi.h"

namespace sorcom {
namespace {

constexpr size_t kSlots = 64;
constexpr size_t kRingBytes = 64 * 1024;
constexpr size_t kLengthBytes = sizeof(uint32_t);
// The largest unit a writer puts into its ring at once: half the ring, so one unit can
// always be queued behind another that is still going out.
constexpr size_t kLargestUnit = kRingBytes / 2 - kLengthBytes;

enum SlotState : int { kFree = 0, kRunning = 1, kClosing = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  bool input = false;
  jack_port_t* port = nullptr;
  std::unique_ptr<ByteRing> ring;
  sem_t wake;                          // an event went out / bytes came in / cancel / shutdown
  std::atomic<uint64_t> delivered{0};  // output: bytes now in period buffers
  std::atomic<bool> cancelled{false};
  std::atomic<uint64_t> dropped{0};  // input: bytes of events the ring had no room for
  JackLimits limits;                 // output: the peer's caps, set before kRunning
  JackWriteState write;              // output, process callback only
};

// Waits on `sem` for at most `ms`; false when the time ran out.
bool WaitFor(sem_t* sem, int ms) {
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += ms / 1000;
  deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (sem_clockwait(sem, CLOCK_MONOTONIC, &deadline) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

class JackBackend;
struct Side;

class JackPort : public MidiStreamPort {
 public:
  JackPort(JackBackend* backend, Slot* slot) : backend_(backend), slot_(slot) {}
  ~JackPort() override;
  uint16_t Write(const uint8_t* data, size_t size) override;
  size_t Read(uint8_t* buffer, size_t capacity) override;
  void Cancel() override {
    slot_->cancelled = true;
    sem_post(&slot_->wake);
  }

 private:
  uint16_t WriteUnit(const uint8_t* data, size_t size);

  JackBackend* backend_;
  Slot* slot_;
  uint64_t queued_ = 0;  // bytes handed to the ring so far
};

// One of the library's two clients: the outputs' or the inputs'. Each counts its own
// periods, so a wait for a slot's periods waits on the client whose callback walks it.
struct Side {
  JackBackend* backend = nullptr;
  bool input = false;
  jack_client_t* client = nullptr;
  std::atomic<uint64_t> cycles{0};
  std::atomic<int> cycle_waiters{0};
  sem_t cycle;
};

class JackBackend : public MidiStreamBackend {
 public:
  JackBackend(jack_client_t* out_client, jack_client_t* in_client, std::vector<std::string> outputs,
              std::vector<std::string> inputs, std::vector<JackLimits> output_limits)
      : outputs_(std::move(outputs)),
        inputs_(std::move(inputs)),
        output_limits_(std::move(output_limits)) {
    for (Side* side : {&out_, &in_}) {
      side->backend = this;
      sem_init(&side->cycle, 0, 0);
    }
    out_.client = out_client;
    in_.client = in_client;
    in_.input = true;
    for (Slot& s : slots_) sem_init(&s.wake, 0, 0);
  }
  ~JackBackend() override {
    for (Side* side : {&out_, &in_}) jack_deactivate(side->client);
    for (Side* side : {&out_, &in_}) jack_client_close(side->client);
    for (Slot& s : slots_) sem_destroy(&s.wake);
    for (Side* side : {&out_, &in_}) sem_destroy(&side->cycle);
  }

  // Installs the callbacks and starts both clients; false when JACK refuses.
  bool Activate() {
    for (Side* side : {&out_, &in_}) {
      jack_set_process_callback(side->client, &JackBackend::Process, side);
      jack_on_shutdown(side->client, &JackBackend::Shutdown, side);
    }
    for (Side* side : {&out_, &in_}) {
      if (jack_activate(side->client) != 0) return false;
    }
    return true;
  }

  uint16_t Open(bool input, uint16_t device, std::unique_ptr<MidiStreamPort>* port) override {
    const std::vector<std::string>& peers = input ? inputs_ : outputs_;
    if (device >= peers.size()) return kMmBadDeviceId;
    if (dead_) return kMmNotEnabled;
    std::lock_guard<std::mutex> guard(open_mu_);
    size_t index = 0;
    while (index < kSlots && slots_[index].state.load() != kFree) ++index;
    if (index == kSlots) return kMmNoMemory;
    Slot& slot = slots_[index];
    try {
      slot.ring = std::make_unique<ByteRing>(kRingBytes);
    } catch (const std::bad_alloc&) {
      return kMmNoMemory;
    }
    Side& side = input ? in_ : out_;
    const std::string name = (input ? "in_" : "out_") + std::to_string(index);
    slot.port = jack_port_register(side.client, name.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                   input ? JackPortIsInput : JackPortIsOutput, 0);
    if (slot.port == nullptr) {
      slot.ring.reset();
      return kMmNoMemory;
    }
    slot.input = input;
    slot.limits = input ? JackLimits{} : output_limits_[device];
    slot.write = JackWriteState{};
    slot.delivered = 0;
    slot.dropped = 0;
    slot.cancelled = false;
    while (sem_trywait(&slot.wake) == 0) {
    }
    slot.state.store(kRunning, std::memory_order_release);
    auto opened = std::make_unique<JackPort>(this, &slot);
    const char* ours = jack_port_name(slot.port);
    const std::string& peer = peers[device];
    const int connected = input ? jack_connect(side.client, peer.c_str(), ours)
                                : jack_connect(side.client, ours, peer.c_str());
    if (connected != 0 && connected != EEXIST) return kMmBadDeviceId;  // the port is gone
    // The server takes the new connection into its graph a period or so later; what is
    // written before that goes nowhere. Wait until the connection carries data.
    for (int k = 0; k < 50 && !dead_ && jack_port_connected(slot.port) == 0; ++k) {
      WaitPeriods(side, 1);
    }
    WaitPeriods(side, 2);
    *port = std::move(opened);
    return kMmNoError;
  }

  // Takes the slot out of the process callback's walk and frees it. Both clients' callbacks
  // walk every slot (each skips the other's), so both must have passed it before the slot
  // may be opened again, for either side.
  void Release(Slot* slot) {
    slot->state.store(kClosing, std::memory_order_release);
    Side& side = slot->input ? in_ : out_;
    Side& other = slot->input ? out_ : in_;
    WaitPeriods(side, 2);
    WaitPeriods(other, 2);
    std::lock_guard<std::mutex> guard(open_mu_);
    jack_port_unregister(side.client, slot->port);
    slot->port = nullptr;
    slot->ring.reset();
    slot->state.store(kFree, std::memory_order_release);
  }

  bool dead() const { return dead_; }

 private:
  // Until `count` periods of the side's client have ended, the server is gone, or a
  // second has passed.
  void WaitPeriods(Side& side, uint64_t count) {
    const uint64_t target = side.cycles.load() + count;
    ++side.cycle_waiters;
    for (int k = 0; k < 10 && !dead_ && side.cycles.load() < target; ++k) {
      WaitFor(&side.cycle, 100);
    }
    --side.cycle_waiters;
  }

  // The process callback of either client: it walks only the slots of its own ports.
  static int Process(jack_nframes_t frames, void* arg) {
    auto* side = static_cast<Side*>(arg);
    for (Slot& slot : side->backend->slots_) {
      if (slot.state.load(std::memory_order_acquire) != kRunning) continue;
      if (slot.input != side->input) continue;
      void* buffer = jack_port_get_buffer(slot.port, frames);
      if (slot.input) {
        ReadEvents(slot, buffer);
      } else {
        WriteEvents(slot, buffer);
      }
    }
    side->cycles.fetch_add(1);
    if (side->cycle_waiters.load() > 0) sem_post(&side->cycle);
    return 0;
  }

  static void ReadEvents(Slot& slot, void* buffer) {
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    bool any = false;
    for (jack_nframes_t k = 0; k < count; ++k) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, k) != 0) continue;
      if (!slot.ring->Write(event.buffer, event.size)) {
        slot.dropped.fetch_add(event.size);  // whole events only: never half of one
        continue;
      }
      any = true;
    }
    if (any) sem_post(&slot.wake);
  }

  static void WriteEvents(Slot& slot, void* buffer) {
    jack_midi_clear_buffer(buffer);
    const size_t sent = WriteQueuedEvents(*slot.ring, slot.write, buffer, slot.limits);
    if (sent > 0) {
      slot.delivered.fetch_add(sent);
      sem_post(&slot.wake);
    }
  }

  static void Shutdown(void* arg) {
    JackBackend* self = static_cast<Side*>(arg)->backend;
    self->dead_ = true;
    for (Slot& slot : self->slots_) sem_post(&slot.wake);
    for (Side* side : {&self->out_, &self->in_}) sem_post(&side->cycle);
  }

  Side out_;
  Side in_;
  const std::vector<std::string> outputs_;  // full names of the peers' ports
  const std::vector<std::string> inputs_;
  const std::vector<JackLimits> output_limits_;  // by output device
  std::array<Slot, kSlots> slots_;
  std::mutex open_mu_;
  std::atomic<bool> dead_{false};
};

JackPort::~JackPort() { backend_->Release(slot_); }

uint16_t JackPort::Write(const uint8_t* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const size_t unit = size - done < kLargestUnit ? size - done : kLargestUnit;
    const uint16_t result = WriteUnit(data + done, unit);
    if (result != kMmNoError) return result;
    done += unit;
  }
  return kMmNoError;
}

uint16_t JackPort::WriteUnit(const uint8_t* data, size_t size) {
  std::vector<char> unit(kLengthBytes + size);
  const uint32_t length = static_cast<uint32_t>(size);
  std::memcpy(unit.data(), &length, kLengthBytes);
  std::memcpy(unit.data() + kLengthBytes, data, size);
  const auto failed = [&] { return slot_->cancelled.load() || backend_->dead(); };
  // Room in the ring: each event going out makes some.
  uint64_t seen = slot_->delivered.load();
  while (slot_->ring->WriteSpace() < unit.size()) {
    if (failed()) return kMmError;
    if (!WaitFor(&slot_->wake, kJackStallMs) && slot_->delivered.load() == seen) return kMmError;
    seen = slot_->delivered.load();
  }
  slot_->ring->Write(unit.data(), unit.size());
  queued_ += size;
  // Delivered once the process callback has put its last byte into a period's buffer.
  while (slot_->delivered.load() < queued_) {
    if (failed()) return kMmError;
    if (!WaitFor(&slot_->wake, kJackStallMs) && slot_->delivered.load() == seen) return kMmError;
    seen = slot_->delivered.load();
  }
  return kMmNoError;
}

size_t JackPort::Read(uint8_t* buffer, size_t capacity) {
  for (;;) {
    const size_t got = slot_->ring->Read(buffer, capacity);
    if (got > 0) return got;
    if (slot_->cancelled.load() || backend_->dead()) return 0;
    while (sem_wait(&slot_->wake) != 0 && errno == EINTR) {
    }
  }
}

// A MIDI port of another client: its full name and its aliases.
struct PeerPort {
  std::string name;
  std::vector<std::string> aliases;
};

std::vector<std::string> AliasesOf(jack_client_t* client, const char* name) {
  std::vector<std::string> aliases;
  jack_port_t* port = jack_port_by_name(client, name);
  if (port == nullptr) return aliases;
  const int size = jack_port_name_size();
  std::vector<char> first(static_cast<size_t>(size) + 1, '\0');
  std::vector<char> second(static_cast<size_t>(size) + 1, '\0');
  char* both[2] = {first.data(), second.data()};
  const int count = jack_port_get_aliases(port, both);
  for (int k = 0; k < count && k < 2; ++k) {
    if (both[k][0] != '\0') aliases.emplace_back(both[k]);
  }
  return aliases;
}

// The MIDI ports of other clients than the library's two with the given direction flag.
std::vector<PeerPort> PeerPorts(jack_client_t* client, jack_client_t* other, unsigned long flags) {
  std::vector<PeerPort> peers;
  const std::string own = std::string(jack_get_client_name(client)) + ":";
  const std::string also = std::string(jack_get_client_name(other)) + ":";
  const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_MIDI_TYPE, flags);
  if (ports == nullptr) return peers;
  for (size_t k = 0; ports[k] != nullptr && peers.size() < 0xFFFF; ++k) {
    if (std::strncmp(ports[k], own.c_str(), own.size()) == 0) continue;
    if (std::strncmp(ports[k], also.c_str(), also.size()) == 0) continue;
    peers.push_back({ports[k], AliasesOf(client, ports[k])});
  }
  jack_free(ports);
  return peers;
}

std::vector<std::string> FullNames(const std::vector<PeerPort>& peers) {
  std::vector<std::string> names;
  for (const PeerPort& p : peers) names.push_back(p.name);
  return names;
}

// A port's product name: the mapping's rename of its full name, its own part or one of its
// aliases; else an alias given by hand (JACK's own aliases are "driver:device/port" and
// carry a colon; a name given with jack_alias need not); else its own part.
std::vector<std::string> ProductNames(const std::vector<PeerPort>& peers, const MidiPortMap& map) {
  std::vector<std::string> names;
  for (const PeerPort& p : peers) {
    const size_t colon = p.name.find(':');
    std::string fallback = colon == std::string::npos ? p.name : p.name.substr(colon + 1);
    for (auto it = p.aliases.rbegin(); it != p.aliases.rend(); ++it) {
      if (it->find(':') == std::string::npos) fallback = *it;
    }
    const std::string_view own = std::string_view(p.name).substr(colon + 1);
    const std::string_view first = p.aliases.size() > 0 ? p.aliases[0] : std::string_view();
    const std::string_view second = p.aliases.size() > 1 ? p.aliases[1] : std::string_view();
    names.push_back(map.Rename({p.name, own, first, second}, std::move(fallback)));
  }
  return names;
}

// The caps of the writer that sends to each peer, from the mapping's [JACK Limits].
std::vector<JackLimits> OutputLimits(const std::vector<PeerPort>& peers, const MidiPortMap& map) {
  std::vector<JackLimits> limits;
  for (const PeerPort& p : peers) {
    const std::string_view client = std::string_view(p.name).substr(0, p.name.find(':'));
    const std::optional<std::string> text = map.JackLimitsOf({p.name, client});
    limits.push_back(text ? ParseJackLimits(*text).value_or(JackLimits{}) : JackLimits{});
  }
  return limits;
}

// The [Port Names] entries in JACK's own form ("client:port"; ALSA's "hw:C,D,S" aside)
// that name none of the server's ports, by full name or alias.
std::string MissingMappedPorts(const std::vector<PeerPort>& outputs,
                               const std::vector<PeerPort>& inputs, const MidiPortMap& map) {
  std::string missing;
  for (const auto& [from, to] : map.renames) {
    if (from.find(':') == std::string::npos || EqualsNoCase(from.substr(0, 3), "hw:")) continue;
    bool found = false;
    for (const std::vector<PeerPort>* side : {&outputs, &inputs}) {
      for (const PeerPort& p : *side) {
        found = found || EqualsNoCase(p.name, from);
        for (const std::string& alias : p.aliases) found = found || EqualsNoCase(alias, from);
      }
    }
    if (!found) missing += (missing.empty() ? "" : ", ") + from + " (for " + to + ")";
  }
  return missing.empty() ? missing : "no JACK port is named " + missing + ".";
}

}  // namespace

std::unique_ptr<MidiSystem> MakeJackMidiSystem(const MidiPortMap& map, std::string* problem,
                                               std::string* notice) {
  for (const auto& [group, value] : map.jack_limits) {
    if (!ParseJackLimits(value)) {
      if (problem != nullptr) {
        *problem = "[JACK Limits] " + group + " = " + value +
                   ": expected bytes per event and bytes per period, such as 4, 64.";
      }
      return nullptr;
    }
  }
  jack_status_t status{};
  jack_client_t* out_client = jack_client_open(kJackClientName, JackNoStartServer, &status);
  if (out_client == nullptr) {
    if (problem != nullptr) *problem = "the JACK server is not running.";
    return nullptr;
  }
  jack_client_t* in_client = jack_client_open(kJackInputClientName, JackNoStartServer, &status);
  if (in_client == nullptr) {
    jack_client_close(out_client);
    if (problem != nullptr) *problem = "the JACK server is not running.";
    return nullptr;
  }
  const std::vector<PeerPort> outputs = PeerPorts(out_client, in_client, JackPortIsInput);
  const std::vector<PeerPort> inputs = PeerPorts(out_client, in_client, JackPortIsOutput);
  if (notice != nullptr) *notice = MissingMappedPorts(outputs, inputs, map);
  auto backend = std::make_unique<JackBackend>(out_client, in_client, FullNames(outputs),
                                               FullNames(inputs), OutputLimits(outputs, map));
  if (!backend->Activate()) {
    if (problem != nullptr) *problem = "the JACK server refused to start the library's client.";
    return nullptr;
  }
  constexpr uint16_t kJackDriverVersion = 0x0100;
  return std::make_unique<StreamMidiSystem>(std::move(backend), ProductNames(outputs, map),
                                            ProductNames(inputs, map), kJackDriverVersion);
}

}  // namespace sorcom
