// The JACK wire: a client with the card's three ports. The process callback copies the
// events of the two receiving ports into rings and writes queued replies as events
// (jack_event_writer.h: whole, waiting for a later period while this one has no room, or
// cut to the limits given, which a link between servers needs); it takes no lock,
// allocates nothing and never blocks. A reader thread hands what the rings hold on; the
// receiver parses them as a byte stream, so a message cut into events arrives whole.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/midi/byte_ring.h"
#include "platform/midi/jack_event_writer.h"
#include "tools/sorcom_synth/wire.h"

namespace sorcom_synth {
namespace {

// Capacity of each ring. Send caps a reply at half of it, so a reply and its length prefix fit
// once earlier replies have drained.
constexpr size_t kRingBytes = 256 * 1024;

class JackWire : public Wire {
 public:
  JackWire(std::string client, int port_number, sorcom::JackLimits limits, size_t drop_over)
      : client_name_(std::move(client)),
        number_(port_number),
        limits_(limits),
        drop_over_(drop_over) {
    sem_init(&arrived_, 0, 0);
    sem_init(&sent_, 0, 0);
  }
  ~JackWire() override {
    Stop();
    sem_post(&sent_);
    if (client_ != nullptr) {
      jack_deactivate(client_);
      jack_client_close(client_);
    }
    sem_destroy(&arrived_);
    sem_destroy(&sent_);
  }

  bool Start(Receiver receiver, std::string* error) override {
    receiver_ = std::move(receiver);
    jack_status_t status{};
    client_ = jack_client_open(client_name_.c_str(),
                               static_cast<jack_options_t>(JackNoStartServer | JackUseExactName),
                               &status);
    if (client_ == nullptr) {
      *error = "cannot open the JACK client (is the JACK server running, and the name free?)";
      return false;
    }
    main_ = jack_port_register(client_, MainOutName(number_).c_str(), JACK_DEFAULT_MIDI_TYPE,
                               JackPortIsInput, 0);
    daughter_ = jack_port_register(client_, DaughterOutName(number_).c_str(),
                                   JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    replies_ = jack_port_register(client_, MainInName(number_).c_str(), JACK_DEFAULT_MIDI_TYPE,
                                  JackPortIsOutput, 0);
    if (main_ == nullptr || daughter_ == nullptr || replies_ == nullptr) {
      *error = "cannot register the JACK ports";
      return false;
    }
    jack_set_process_callback(client_, &JackWire::Process, this);
    jack_on_shutdown(client_, &JackWire::Shutdown, this);
    reader_ = std::thread([this] { Run(); });
    if (jack_activate(client_) != 0) {
      *error = "cannot activate the JACK client";
      return false;
    }
    return true;
  }

  // May be called twice, by the owner and again by the destructor; joinable() covers that, and
  // also a Start that failed early. The client stays active, so queued replies still go out.
  void Stop() override {
    stopping_ = true;
    sem_post(&arrived_);
    if (reader_.joinable()) reader_.join();
  }

  void Send(const std::vector<uint8_t>& bytes) override {
    // Empty replies and those above 128 KiB are dropped without a word.
    if (bytes.empty() || bytes.size() > kRingBytes / 2) return;
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    std::vector<char> unit(sizeof(size) + bytes.size());
    std::memcpy(unit.data(), &size, sizeof(size));
    std::memcpy(unit.data() + sizeof(size), bytes.data(), bytes.size());
    // Length and bytes go in with one Write, because Process reads the bytes as soon as it sees
    // the length. A post on sent_ may be an old one, so the write is simply tried again after each
    // wake.
    while (!reply_ring_.Write(unit.data(), unit.size())) {
      if (dead_) return;
      sem_wait(&sent_);
    }
  }

  std::vector<std::string> Describe() const override {
    // Needs an open client, so it is called only after Start has succeeded. The name is asked of
    // JACK, since full port names begin with it.
    const std::string prefix = std::string(jack_get_client_name(client_)) + ":";
    return {"main " + prefix + MainOutName(number_),
            "daughter " + prefix + DaughterOutName(number_),
            "replies " + prefix + MainInName(number_)};
  }

 private:
  static void Copy(jack_port_t* port, sorcom::ByteRing& ring, jack_nframes_t frames,
                   size_t drop_over, bool* any) {
    void* buffer = jack_port_get_buffer(port, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t k = 0; k < count; ++k) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, k) != 0) continue;
      if (drop_over > 0 && event.size > drop_over) continue;  // as a lossy link would
      // Each event goes in whole, behind its length, or not at all.
      const uint32_t size = static_cast<uint32_t>(event.size);
      if (ring.WriteSpace() < sizeof(size) + size) continue;
      ring.Write(&size, sizeof(size));
      ring.Write(event.buffer, size);
      *any = true;
    }
  }

  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<JackWire*>(arg);
    bool any = false;
    Copy(self->main_, self->main_ring_, frames, self->drop_over_, &any);
    Copy(self->daughter_, self->daughter_ring_, frames, self->drop_over_, &any);
    if (any) sem_post(&self->arrived_);
    void* out = jack_port_get_buffer(self->replies_, frames);
    jack_midi_clear_buffer(out);
    const bool sent =
        sorcom::WriteQueuedEvents(self->reply_ring_, self->reply_state_, out, self->limits_) > 0;
    if (sent) sem_post(&self->sent_);
    return 0;
  }

  // Called when JACK drops the client. dead_ is set before the posts, so that the reader and a
  // waiting Send both see it when they wake and return.
  static void Shutdown(void* arg) {
    auto* self = static_cast<JackWire*>(arg);
    self->dead_ = true;
    sem_post(&self->arrived_);
    sem_post(&self->sent_);
  }

  // Hands on each whole event of a ring.
  void Drain(sorcom::ByteRing& ring, sorcom_emu::Port port, std::vector<uint8_t>* scratch) {
    for (;;) {
      uint32_t size = 0;
      if (ring.Peek(&size, sizeof(size)) < sizeof(size)) return;
      // Copy writes length and bytes in two steps, so the length can show first. It posts arrived_
      // after both, which brings the reader back for the rest.
      if (ring.ReadSpace() < sizeof(size) + size) return;  // still coming
      ring.Read(nullptr, sizeof(size));
      scratch->resize(size);
      ring.Read(scratch->data(), size);
      receiver_(port, scratch->data(), scratch->size());
    }
  }

  void Run() {
    std::vector<uint8_t> scratch;
    while (!stopping_) {
      // A signal can interrupt the wait, which is then resumed. One post may stand for events on
      // either port, so both rings are emptied after each wake.
      while (sem_wait(&arrived_) != 0 && errno == EINTR) {
      }
      Drain(main_ring_, sorcom_emu::Port::kMain, &scratch);
      Drain(daughter_ring_, sorcom_emu::Port::kDaughter, &scratch);
      if (dead_) return;
    }
  }

  const std::string client_name_;
  const int number_;
  const sorcom::JackLimits limits_;
  const size_t drop_over_;              // events larger than this never arrive (0: none dropped)
  sorcom::JackWriteState reply_state_;  // process callback only
  jack_client_t* client_ = nullptr;
  jack_port_t* main_ = nullptr;
  jack_port_t* daughter_ = nullptr;
  jack_port_t* replies_ = nullptr;
  sorcom::ByteRing main_ring_{kRingBytes};
  sorcom::ByteRing daughter_ring_{kRingBytes};
  sorcom::ByteRing reply_ring_{kRingBytes};
  sem_t arrived_;
  sem_t sent_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> dead_{false};
  Receiver receiver_;
  std::thread reader_;
};

}  // namespace

std::unique_ptr<Wire> MakeJackWire(const std::string& client, int port_number,
                                   sorcom::JackLimits limits, size_t drop_over) {
  return std::make_unique<JackWire>(client, port_number, limits, drop_over);
}

}  // namespace sorcom_synth
