// See stream_midi.h. mu_ guards the port table and the open flags; it is never held while
// a backend reads or writes or a callback runs. Input callbacks run only on their port's
// reader thread, which Close joins (or, when the callback itself closes the port, lets
// finish on its own); output callbacks run on the writing thread, and Close waits for
// those running on other threads.
#include "platform/midi/stream_midi.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <thread>
#include <utility>

#include "platform/midi/midi_stream_parser.h"

namespace sorcom {

// Serves MIDI handles over backend ports whose reads and writes block. Open reserves the device,
// lets the backend open it without the lock, then files a Port under a new handle; an input also
// gets a thread in ReadLoop, which feeds bytes through a parser to the callback. ShortMsg and
// LongMsg meet in Write, which sends on the caller's thread. Close takes the handle out of the
// table, cancels the port, waits for its callbacks and only then frees the device. Ports are held
// by shared_ptr, so a writer or reader still at work keeps its port alive after the table has let
// go.
struct StreamMidiSystem::Port {
  bool input = false;
  uint16_t device = 0;
  MidiCallback callback;
  std::unique_ptr<MidiStreamPort> io;
  std::mutex write_mu;  // one write at a time on an output
  // Atomic because the reader tests it without mu_, while StartIn, StopIn and ResetIn set it under
  // mu_.
  std::atomic<bool> started{false};
  std::atomic<bool> closing{false};
  std::atomic<bool> reset{false};  // the reader forgets a message in progress
  std::thread reader;
  std::vector<std::thread::id> running;  // threads in an output callback, under mu_
  std::condition_variable done;          // one of them returned
};

// The open flags take their size from the members outputs_ and inputs_, which are declared before
// them and so are already filled when the flags are built.
StreamMidiSystem::StreamMidiSystem(std::unique_ptr<MidiStreamBackend> backend,
                                   std::vector<std::string> outputs,
                                   std::vector<std::string> inputs, uint16_t driver_version)
    : backend_(std::move(backend)),
      outputs_(std::move(outputs)),
      inputs_(std::move(inputs)),
      version_(driver_version),
      out_open_(outputs_.size(), false),
      in_open_(inputs_.size(), false) {}

// Handles are copied out first because Close takes mu_ itself and erases from ports_, which would
// deadlock or break the iteration if done inside the loop.
StreamMidiSystem::~StreamMidiSystem() {
  std::vector<std::pair<MidiHandle, bool>> open;
  {
    std::lock_guard<std::mutex> guard(mu_);
    for (const auto& [handle, port] : ports_) open.emplace_back(handle, port->input);
  }
  for (const auto& [handle, input] : open) Close(handle, input);
}

uint16_t StreamMidiSystem::NumOutDevices() { return static_cast<uint16_t>(outputs_.size()); }
uint16_t StreamMidiSystem::NumInDevices() { return static_cast<uint16_t>(inputs_.size()); }

uint16_t StreamMidiSystem::GetOutCaps(uint16_t device, uint8_t* record, size_t size) {
  if (record == nullptr) return kMmInvalidParam;
  if (device >= outputs_.size()) return kMmBadDeviceId;
  return FillPortCaps(true, outputs_[device], version_, record, size);
}

uint16_t StreamMidiSystem::GetInCaps(uint16_t device, uint8_t* record, size_t size) {
  if (record == nullptr) return kMmInvalidParam;
  if (device >= inputs_.size()) return kMmBadDeviceId;
  if (size == 1) return kMmInvalidParam;  // no driver behind these ports knows the command
  return FillPortCaps(false, inputs_[device], version_, record, size);
}

// The caller must hold mu_. A handle of the other direction counts as unknown, so CloseIn on an
// output handle gives kMmInvalidHandle.
std::shared_ptr<StreamMidiSystem::Port> StreamMidiSystem::Find(MidiHandle handle, bool input) {
  const auto it = ports_.find(handle);
  if (it == ports_.end() || it->second->input != input) return nullptr;
  return it->second;
}

uint16_t StreamMidiSystem::Open(MidiHandle* handle, uint16_t device, MidiCallback callback,
                                bool input) {
  if (handle == nullptr) return kMmInvalidParam;
  *handle = 0;
  std::vector<bool>& open = input ? in_open_ : out_open_;
  {
    std::lock_guard<std::mutex> guard(mu_);
    if (device >= open.size()) return kMmBadDeviceId;
    if (open[device]) return kMmAllocated;
    if (ports_.size() >= 0xFFFE) return kMmNoMemory;
    // Reserving the flag here makes a second Open of the same device fail with kMmAllocated while
    // the first is still in the backend, without keeping mu_ locked for that long.
    open[device] = true;  // held while the backend opens it
  }
  auto port = std::make_shared<Port>();
  port->input = input;
  port->device = device;
  port->callback = std::move(callback);
  const uint16_t result = backend_->Open(input, device, &port->io);
  std::lock_guard<std::mutex> guard(mu_);
  // A backend that reports success but hands over no port is treated as a failure too. Either way
  // the reservation is undone, and *handle stays 0.
  if (result != kMmNoError || !port->io) {
    open[device] = false;
    return result != kMmNoError ? result : static_cast<uint16_t>(kMmError);
  }
  // Zero is skipped because it stands for no handle, and values still in the table are skipped
  // when the counter wraps.
  do {
    ++last_handle_;
  } while (last_handle_ == 0 || ports_.count(last_handle_) != 0);
  *handle = last_handle_;
  ports_.emplace(*handle, port);
  // The thread holds its own reference to the port, so the port outlives a Close made from its own
  // callback. The handle is copied, as the caller's variable may be gone by then.
  if (input) port->reader = std::thread([this, port, h = *handle] { ReadLoop(port, h); });
  return kMmNoError;
}

uint16_t StreamMidiSystem::Close(MidiHandle handle, bool input) {
  std::shared_ptr<Port> port;
  {
    std::unique_lock<std::mutex> guard(mu_);
    port = Find(handle, input);
    if (!port) return kMmInvalidHandle;
    // Once erased, the handle is unknown to other calls, so of two racing Closes one gets
    // kMmInvalidHandle.
    ports_.erase(handle);
    // Set before Cancel, so bytes that a woken Read still returns are not delivered.
    port->closing = true;
    port->io->Cancel();
    const std::thread::id me = std::this_thread::get_id();
    // Entries of this thread are left out: an output callback that closes its own port would
    // otherwise wait for itself. For an input the list is empty and the wait ends at once.
    port->done.wait(guard, [&] {
      return std::all_of(port->running.begin(), port->running.end(),
                         [&](std::thread::id id) { return id == me; });
    });
  }
  if (port->reader.joinable()) {
    if (port->reader.get_id() == std::this_thread::get_id()) {
      port->reader.detach();  // a callback closing its own port: the loop ends after it
    } else {
      port->reader.join();
    }
  }
  // The device becomes free last, so an Open from another thread gets kMmAllocated until the
  // waiting above is over.
  std::lock_guard<std::mutex> guard(mu_);
  (input ? in_open_ : out_open_)[port->device] = false;
  return kMmNoError;
}

void StreamMidiSystem::ReadLoop(const std::shared_ptr<Port>& port, MidiHandle handle) {
  const auto deliver_as = [&](const MidiMessage& message) {
    if (!port->started || port->closing || !port->callback) return;
    try {
      port->callback(handle, message);
    } catch (...) {
      // A callback that throws must not end the reader.
    }
  };
  MidiStreamParser parser(kMaxInputSysex, false,
                          {[&](uint32_t message) {
                             MidiMessage m{MidiEvent::kInData};
                             m.message = message;
                             deliver_as(m);
                           },
                           [&](const uint8_t* data, size_t size) {
                             MidiMessage m{MidiEvent::kInLongData};
                             m.data = data;
                             m.size = size;
                             deliver_as(m);
                           }});
  std::vector<uint8_t> buffer(4096);
  while (!port->closing) {
    const size_t got = port->io->Read(buffer.data(), buffer.size());
    if (got == 0) break;
    if (port->reset.exchange(false)) parser.Reset();
    parser.Feed(buffer.data(), got);
  }
}

// Sends on the caller's thread and, for LongMsg, reports kOutDone afterwards, even when the write
// failed or size is 0. The result returned is that of the write.
uint16_t StreamMidiSystem::Write(MidiHandle handle, const uint8_t* data, size_t size,
                                 bool report_done) {
  std::shared_ptr<Port> port;
  {
    std::lock_guard<std::mutex> guard(mu_);
    port = Find(handle, false);
  }
  if (!port) return kMmInvalidHandle;
  if (data == nullptr && size != 0) return kMmInvalidParam;
  uint16_t result = kMmNoError;
  if (size != 0) {
    std::lock_guard<std::mutex> serial(port->write_mu);
    result = port->io->Write(data, size);
  }
  if (!report_done || !port->callback) return result;
  const std::thread::id me = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> guard(mu_);
    // Tested under the same lock that Close holds when it sets closing: either this thread is
    // listed first and Close waits for it, or the callback is skipped.
    if (port->closing) return result;
    port->running.push_back(me);
  }
  MidiMessage done{MidiEvent::kOutDone};
  done.data = data;
  done.size = size;
  try {
    port->callback(handle, done);
  } catch (...) {
  }
  std::lock_guard<std::mutex> guard(mu_);
  // Removes one entry only, since a callback that calls LongMsg again lists the same thread twice.
  port->running.erase(std::find(port->running.begin(), port->running.end(), me));
  port->done.notify_all();
  return result;
}

uint16_t StreamMidiSystem::OpenOut(MidiHandle* handle, uint16_t device, MidiCallback callback) {
  return Open(handle, device, std::move(callback), false);
}

uint16_t StreamMidiSystem::CloseOut(MidiHandle handle) { return Close(handle, false); }

uint16_t StreamMidiSystem::ResetOut(MidiHandle handle) {
  // Writes return only once delivered, so nothing is held back to cut off.
  std::lock_guard<std::mutex> guard(mu_);
  return Find(handle, false) ? kMmNoError : kMmInvalidHandle;
}

// Takes the status from the low byte and sends only the data bytes it needs. 0x00403C90 goes out
// as 90 3C 40, while 0xF8 goes out alone. A low byte under 0x80, F0 or F7 gives kMmInvalidParam.
uint16_t StreamMidiSystem::ShortMsg(MidiHandle handle, uint32_t message) {
  const uint8_t status = static_cast<uint8_t>(message);
  const int data = MidiDataBytes(status);
  if ((status & 0x80) == 0 || data < 0) return kMmInvalidParam;
  const uint8_t bytes[3] = {status, static_cast<uint8_t>((message >> 8) & 0x7F),
                            static_cast<uint8_t>((message >> 16) & 0x7F)};
  return Write(handle, bytes, static_cast<size_t>(1 + data), false);
}

uint16_t StreamMidiSystem::LongMsg(MidiHandle handle, const uint8_t* data, size_t size) {
  return Write(handle, data, size, true);
}

uint16_t StreamMidiSystem::OpenIn(MidiHandle* handle, uint16_t device, MidiCallback callback) {
  return Open(handle, device, std::move(callback), true);
}

uint16_t StreamMidiSystem::CloseIn(MidiHandle handle) { return Close(handle, true); }

uint16_t StreamMidiSystem::StartIn(MidiHandle handle) {
  std::lock_guard<std::mutex> guard(mu_);
  const std::shared_ptr<Port> port = Find(handle, true);
  if (!port) return kMmInvalidHandle;
  port->started = true;
  return kMmNoError;
}

uint16_t StreamMidiSystem::StopIn(MidiHandle handle) {
  std::lock_guard<std::mutex> guard(mu_);
  const std::shared_ptr<Port> port = Find(handle, true);
  if (!port) return kMmInvalidHandle;
  port->started = false;
  return kMmNoError;
}

// Stops delivery and has the reader forget a partial message. It does not wait for a callback that
// is already running.
uint16_t StreamMidiSystem::ResetIn(MidiHandle handle) {
  std::lock_guard<std::mutex> guard(mu_);
  const std::shared_ptr<Port> port = Find(handle, true);
  if (!port) return kMmInvalidHandle;
  port->started = false;
  port->reset = true;
  return kMmNoError;
}

uint16_t StreamMidiSystem::GetInId(MidiHandle handle, uint16_t* device) {
  if (device == nullptr) return kMmInvalidParam;
  std::lock_guard<std::mutex> guard(mu_);
  const std::shared_ptr<Port> port = Find(handle, true);
  if (!port) return kMmInvalidHandle;
  *device = port->device;
  return kMmNoError;
}

}  // namespace sorcom
