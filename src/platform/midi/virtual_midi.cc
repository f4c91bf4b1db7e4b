// See virtual_midi.h. One mutex guards the device set, the open ports and the delivery
// queue; it is never held while a callback or an emulated synth runs, so callbacks may
// call back into this object and synths may reply from inside ReceiveLong.
#include "platform/midi/virtual_midi.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

#include "base/coding.h"
#include "emulator/synth.h"

namespace sorcom {
namespace {

// Provides in-memory MIDI devices wired to emulated synths. ShortMsg and LongMsg hand output to
// the synth on the caller's thread, after a delay when pacing is on. What comes back, a synth's
// reply through OnReply or an injected message, is queued by due time, and the single thread in
// Run passes it to the input's callback. A device stores the handle of its open port, and the port
// itself lives in ports_. Devices can be added or cleared until Freeze. Helpers such as Open,
// Close, FindPort and Enqueue need mu_ held by their caller.
constexpr size_t kOutTechnologyOffset = 38;
constexpr size_t kOutVoicesOffset = 40;
constexpr size_t kOutNotesOffset = 42;
constexpr size_t kOutChannelMaskOffset = 44;
// The one 32-bit field in this group; it ends at byte 50, so the output record must be at least
// that long.
constexpr size_t kOutSupportOffset = 46;

// A whole request that only reads the synth: F0 07 21 01, an item query or get or one of
// the reports, and F7 at its end. Anything else (a put, a delete, a download with the
// stream after it, the clear-memory message, a message cut short) may change it.
bool ReadsOnly(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 6 || data[0] != 0xF0 || data[1] != 0x07 || data[2] != 0x21 ||
      data[3] != 0x01 || data[size - 1] != 0xF7) {
    return false;
  }
  switch (data[4]) {
    case 1:   // query item
    case 2:   // get item
    case 10:  // report version
    case 11:  // report configuration
    case 12:  // report free memory
      return true;
    default:
      return false;
  }
}

sorcom_emu::Port EmulatorPort(int port) {
  return port == kVirtualPortDaughter ? sorcom_emu::Port::kDaughter : sorcom_emu::Port::kMain;
}

// mid, pid, driver version and the product name: the head both record kinds share.
void EncodeCapsHead(uint8_t* record, uint16_t product, const std::string& name) {
  EncodeFixed16(record + 0, kVirtualManufacturerId);
  EncodeFixed16(record + 2, product);
  EncodeFixed16(record + 4, kVirtualDriverVersion);
  const size_t length = std::min(name.size(), kMidiCapsNameSize - 1);  // room for the NUL
  // No NUL is written: the callers pass a zero-filled record, and the byte after the longest
  // copied name stays zero.
  std::memcpy(record + kMidiCapsNameOffset, name.data(), length);
}

// The bytes a short message puts on the wire: its status byte and the data bytes the
// status takes.
size_t ShortMessageWireBytes(uint32_t message) {
  const uint8_t status = static_cast<uint8_t>(message);
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0:
      return 2;
    case 0xF0:
      return status == 0xF2 ? 3 : (status == 0xF1 || status == 0xF3) ? 2 : 1;
    default:
      return status < 0x80 ? 1 : 3;
  }
}

// Gives the caller as much of the record as fits, so a short buffer gets a cut record and still
// kMmNoError. Bytes past the full record are left as they were.
uint16_t CopyOut(const uint8_t* full, size_t full_size, uint8_t* record, size_t size) {
  std::memcpy(record, full, std::min(size, full_size));
  return kMmNoError;
}

}  // namespace

// The default devices are in place before the delivery thread starts.
VirtualMidiSystem::VirtualMidiSystem() {
  AddDefaultDevices();
  thread_ = std::thread([this] { Run(); });
}

VirtualMidiSystem::~VirtualMidiSystem() {
  {
    std::lock_guard<std::mutex> guard(mu_);
    // Set under mu_, so Run cannot test the flag, miss the notification and then sleep on.
    // Clearing the queue discards what was not yet delivered.
    stopping_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  // Waits for a callback that is still running on the delivery thread, so this object must not be
  // destroyed from inside one.
  thread_.join();
  // A synth may outlive this object through another reference, and its sink points back here, so
  // the sink is taken away.
  for (SynthEntry& entry : synths_) entry.synth->SetReplySink(nullptr);
}

void VirtualMidiSystem::AddDefaultDevices() {
  const int synth = AddSynth();
  AddOutput(kDefaultMainOutName, synth, kVirtualPortMain, 0);
  AddOutput(kDefaultDaughterOutName, synth, kVirtualPortDaughter, 0);
  AddInput(kDefaultInName, synth, 0);
}

// ---- The device set.

bool VirtualMidiSystem::ClearDevices() {
  std::unique_lock<std::mutex> guard(mu_);
  if (frozen_) return false;
  // Starts from begin() each time because Close can release mu_ while it waits for callbacks, and
  // the table may change meanwhile.
  while (!ports_.empty()) {
    const auto first = ports_.begin();
    Close(guard, first->first, first->second->input);
  }
  std::vector<SynthEntry> removed;
  // Moving the entries out under the lock unhooks the synths at once, while their sinks are
  // cleared after mu_ is released.
  removed.swap(synths_);
  outputs_.clear();
  inputs_.clear();
  guard.unlock();
  // A synth still replying on another thread keeps itself alive through its own
  // reference; its replies then find no wired input.
  for (SynthEntry& entry : removed) entry.synth->SetReplySink(nullptr);
  return true;
}

// Returns the synth's index, which AddOutput and AddInput take as its id. Entries are not removed
// singly, so an id stays good until ClearDevices. Returns -1 once frozen.
int VirtualMidiSystem::AddSynth() {
  auto synth = std::make_shared<sorcom_emu::Synth>();
  const sorcom_emu::Synth* raw = synth.get();
  // The sink captures a plain pointer, used to look the synth up; a shared_ptr kept inside the
  // synth's own sink would stop it from being freed.
  synth->SetReplySink([this, raw](std::vector<uint8_t> reply) { OnReply(raw, std::move(reply)); });
  std::lock_guard<std::mutex> guard(mu_);
  if (frozen_) {
    synth->SetReplySink(nullptr);
    return -1;
  }
  synths_.push_back(SynthEntry{std::move(synth), true});
  return static_cast<int>(synths_.size() - 1);
}

// Accepts two shapes only: a stray output, with synth -1 and kVirtualPortNone, or one wired to the
// main or daughter port of a known synth. A mixture, such as synth -1 with the main port, gives
// -1.
int VirtualMidiSystem::AddOutput(std::string_view name, int synth, int port, uint16_t open_error) {
  std::lock_guard<std::mutex> guard(mu_);
  // Keeps the count within the uint16_t that NumOutDevices returns; a count of 0x10000 would be
  // reported as 0.
  if (frozen_ || outputs_.size() >= 0xFFFF) return -1;
  const bool known_synth = synth >= 0 && static_cast<size_t>(synth) < synths_.size();
  const bool stray = synth == -1 && port == kVirtualPortNone;
  const bool wired = known_synth && (port == kVirtualPortMain || port == kVirtualPortDaughter);
  if (!stray && !wired) return -1;
  outputs_.push_back(Device{std::string(name), synth, port, open_error, 0});
  return static_cast<int>(outputs_.size() - 1);
}

// Synth -1 makes a stray input: no reply reaches it, only injected messages do.
int VirtualMidiSystem::AddInput(std::string_view name, int synth, uint16_t open_error) {
  std::lock_guard<std::mutex> guard(mu_);
  if (frozen_ || inputs_.size() >= 0xFFFF) return -1;
  const bool known_synth = synth >= 0 && static_cast<size_t>(synth) < synths_.size();
  if (synth != -1 && !known_synth) return -1;
  inputs_.push_back(Device{std::string(name), synth, kVirtualPortMain, open_error, 0});
  return static_cast<int>(inputs_.size() - 1);
}

bool VirtualMidiSystem::SetDriverKnowsVolume(int synth, bool knows) {
  std::lock_guard<std::mutex> guard(mu_);
  if (frozen_ || synth < 0 || static_cast<size_t>(synth) >= synths_.size()) return false;
  synths_[static_cast<size_t>(synth)].driver_knows_volume = knows;
  return true;
}

void VirtualMidiSystem::Freeze() {
  std::lock_guard<std::mutex> guard(mu_);
  frozen_ = true;
}

bool VirtualMidiSystem::frozen() const {
  std::lock_guard<std::mutex> guard(mu_);
  return frozen_;
}

int VirtualMidiSystem::NumSynths() const {
  std::lock_guard<std::mutex> guard(mu_);
  return static_cast<int>(synths_.size());
}

// The caller gets a plain pointer and no share in ownership, so it must not rely on it after
// ClearDevices.
sorcom_emu::Synth* VirtualMidiSystem::EmulatedSynth(int id) {
  std::lock_guard<std::mutex> guard(mu_);
  return SynthOf(id).get();
}

// The caller must hold mu_. Id -1, as stray devices carry, gives null, which ShortMsg and LongMsg
// take as nobody at the far end.
std::shared_ptr<sorcom_emu::Synth> VirtualMidiSystem::SynthOf(int id) const {
  if (id < 0 || static_cast<size_t>(id) >= synths_.size()) return nullptr;
  return synths_[static_cast<size_t>(id)].synth;
}

// ---- Enumeration and capabilities.

uint16_t VirtualMidiSystem::NumOutDevices() {
  std::lock_guard<std::mutex> guard(mu_);
  return static_cast<uint16_t>(outputs_.size());
}

uint16_t VirtualMidiSystem::NumInDevices() {
  std::lock_guard<std::mutex> guard(mu_);
  return static_cast<uint16_t>(inputs_.size());
}

uint16_t VirtualMidiSystem::GetOutCaps(uint16_t device, uint8_t* record, size_t size) {
  if (record == nullptr) return kMmInvalidParam;
  std::array<uint8_t, kMidiOutCapsSize> full{};
  {
    std::lock_guard<std::mutex> guard(mu_);
    if (device >= outputs_.size()) return kMmBadDeviceId;
    const Device& d = outputs_[device];
    const bool stray = d.port == kVirtualPortNone;
    const uint16_t product = stray                            ? kVirtualProductStrayOut
                             : d.port == kVirtualPortDaughter ? kVirtualProductDaughterOut
                                                              : kVirtualProductMainOut;
    EncodeCapsHead(full.data(), product, d.name);
    EncodeFixed16(full.data() + kOutTechnologyOffset,
                  stray ? kTechnologyMidiPort : kTechnologyWavetable);
    EncodeFixed16(full.data() + kOutVoicesOffset, stray ? 0 : kVirtualSynthVoices);
    EncodeFixed16(full.data() + kOutNotesOffset, stray ? 0 : kVirtualSynthNotes);
    EncodeFixed16(full.data() + kOutChannelMaskOffset, kAllChannels);
    EncodeFixed32(full.data() + kOutSupportOffset, 0);
  }
  return CopyOut(full.data(), full.size(), record, size);
}

uint16_t VirtualMidiSystem::GetInCaps(uint16_t device, uint8_t* record, size_t size) {
  if (record == nullptr) return kMmInvalidParam;
  // Size 1 marks a driver command, not a buffer length, so a one-byte capability query cannot be
  // made for an input.
  if (size == 1) return DriverCommand(device, record);
  std::array<uint8_t, kMidiInCapsSize> full{};
  {
    std::lock_guard<std::mutex> guard(mu_);
    if (device >= inputs_.size()) return kMmBadDeviceId;
    const Device& d = inputs_[device];
    EncodeCapsHead(full.data(), d.synth < 0 ? kVirtualProductStrayIn : kVirtualProductSynthIn,
                   d.name);
  }
  return CopyOut(full.data(), full.size(), record, size);
}

uint16_t VirtualMidiSystem::DriverCommand(uint16_t device, uint8_t* record) {
  std::shared_ptr<sorcom_emu::Synth> synth;
  {
    std::lock_guard<std::mutex> guard(mu_);
    if (device >= inputs_.size()) return kMmBadDeviceId;
    const int id = inputs_[device].synth;
    if (id < 0 || !synths_[static_cast<size_t>(id)].driver_knows_volume) return kMmInvalidParam;
    synth = synths_[static_cast<size_t>(id)].synth;
  }
  uint16_t tag = 0;
  uint16_t command = 0;
  uint8_t volume = 0;
  if (!ReadU16(record, kDriverCommandSize, 0, &tag) ||
      !ReadU16(record, kDriverCommandSize, 2, &command) ||
      !ReadU8(record, kDriverCommandSize, 4, &volume) || tag != kDriverCommandTag) {
    return kMmInvalidParam;
  }
  switch (command) {
    case kDriverSetMasterVolume:
      memory_traffic_.fetch_add(1, std::memory_order_relaxed);
      synth->set_master_volume(volume);
      return kMmNoError;
    case kDriverGetMasterVolume:
      record[4] = synth->master_volume();
      return kMmNoError;
    default:
      return kMmInvalidParam;
  }
}

// ---- Ports.

std::shared_ptr<VirtualMidiSystem::Port> VirtualMidiSystem::FindPort(MidiHandle handle,
                                                                     bool input) const {
  const auto it = ports_.find(handle);
  if (it == ports_.end() || it->second->input != input) return nullptr;
  return it->second;
}

// Counting on from the last value, not from the lowest free one, keeps a just closed handle from
// being given out again at once.
MidiHandle VirtualMidiSystem::NextHandle() {
  // Open refuses a port when every nonzero value is taken, so a free value exists.
  do {
    ++last_handle_;
  } while (last_handle_ == 0 || ports_.count(last_handle_) != 0);
  return last_handle_;
}

// The guard parameter shows that the caller already holds mu_. A device's configured open_error
// comes before the test for being open, so such a device reports that error each time.
uint16_t VirtualMidiSystem::Open(std::unique_lock<std::mutex>& guard, MidiHandle* handle,
                                 uint16_t device, MidiCallback callback, bool input) {
  (void)guard;
  if (handle == nullptr) return kMmInvalidParam;
  *handle = 0;
  std::vector<Device>& devices = input ? inputs_ : outputs_;
  if (device >= devices.size()) return kMmBadDeviceId;
  Device& d = devices[device];
  if (d.open_error != kMmNoError) return d.open_error;
  if (d.handle != 0) return kMmAllocated;
  if (ports_.size() >= 0xFFFF) return kMmNoMemory;  // every handle value is in use
  auto port = std::make_shared<Port>();
  port->input = input;
  port->device = device;
  port->callback = std::move(callback);
  // The nonzero handle in the device entry marks it as open; Close sets it back to 0. It also lets
  // replies and injected messages find their listener.
  d.handle = NextHandle();
  ports_.emplace(d.handle, std::move(port));
  *handle = d.handle;
  return kMmNoError;
}

// All state is settled before WaitForCallbacks, which releases mu_ while it waits. From then on
// the handle is unknown, its queued messages are gone and the device can be opened again, even
// while an old callback is still finishing.
uint16_t VirtualMidiSystem::Close(std::unique_lock<std::mutex>& guard, MidiHandle handle,
                                  bool input) {
  std::shared_ptr<Port> port = FindPort(handle, input);
  if (!port) return kMmInvalidHandle;
  ports_.erase(handle);
  (input ? inputs_ : outputs_)[port->device].handle = 0;
  DropDeliveries(handle);
  WaitForCallbacks(guard, *port);
  return kMmNoError;
}

void VirtualMidiSystem::WaitForCallbacks(std::unique_lock<std::mutex>& guard, const Port& port) {
  // A callback of the port running on this thread is the caller itself.
  const std::thread::id me = std::this_thread::get_id();
  done_.wait(guard, [&] {
    return std::all_of(port.running.begin(), port.running.end(),
                       [&](std::thread::id id) { return id == me; });
  });
}

// Runs the callback with mu_ released and returns with it held again. State read before the call
// may have changed, and the port may have been closed. The caller's reference keeps the port alive
// throughout.
void VirtualMidiSystem::Invoke(std::unique_lock<std::mutex>& guard,
                               const std::shared_ptr<Port>& port, MidiHandle handle,
                               const MidiMessage& message) {
  if (!port->callback) return;
  const std::thread::id me = std::this_thread::get_id();
  // Listed before the lock is released, so a Close or ResetIn that gets the lock next sees this
  // callback and waits for it.
  port->running.push_back(me);
  guard.unlock();
  try {
    port->callback(handle, message);
  } catch (...) {
    // A callback that throws must not take the MIDI layer down with it.
  }
  guard.lock();
  // Erases a single entry, because nested callbacks on one thread list its id more than once.
  port->running.erase(std::find(port->running.begin(), port->running.end(), me));
  done_.notify_all();
}

uint16_t VirtualMidiSystem::OpenOut(MidiHandle* handle, uint16_t device, MidiCallback callback) {
  std::unique_lock<std::mutex> guard(mu_);
  return Open(guard, handle, device, std::move(callback), false);
}

uint16_t VirtualMidiSystem::CloseOut(MidiHandle handle) {
  std::unique_lock<std::mutex> guard(mu_);
  return Close(guard, handle, false);
}

uint16_t VirtualMidiSystem::ResetOut(MidiHandle handle) {
  // Nothing is held back on a virtual output, so there is nothing to cut off.
  std::lock_guard<std::mutex> guard(mu_);
  return FindPort(handle, false) ? kMmNoError : kMmInvalidHandle;
}

uint16_t VirtualMidiSystem::ShortMsg(MidiHandle handle, uint32_t message) {
  std::shared_ptr<sorcom_emu::Synth> synth;
  int port_kind = kVirtualPortNone;
  {
    std::lock_guard<std::mutex> guard(mu_);
    const std::shared_ptr<Port> port = FindPort(handle, false);
    if (!port) return kMmInvalidHandle;
    const Device& d = outputs_[port->device];
    synth = SynthOf(d.synth);
    port_kind = d.port;
  }
  // The delay comes before the synth gets the message, as if its bytes had first to cross the
  // wire. A stray output takes the same time, although nothing receives the message.
  PaceTransmission(ShortMessageWireBytes(message));
  if (synth) synth->ReceiveShort(EmulatorPort(port_kind), message);
  return kMmNoError;
}

uint16_t VirtualMidiSystem::LongMsg(MidiHandle handle, const uint8_t* data, size_t size) {
  std::shared_ptr<sorcom_emu::Synth> synth;
  int port_kind = kVirtualPortNone;
  {
    std::lock_guard<std::mutex> guard(mu_);
    const std::shared_ptr<Port> port = FindPort(handle, false);
    if (!port) return kMmInvalidHandle;
    if (data == nullptr && size != 0) return kMmInvalidParam;
    const Device& d = outputs_[port->device];
    synth = SynthOf(d.synth);
    port_kind = d.port;
  }
  PaceTransmission(size);
  if (synth && port_kind == kVirtualPortMain && !ReadsOnly(data, size)) {
    memory_traffic_.fetch_add(1, std::memory_order_relaxed);
  }
  const bool accepted = !synth || synth->ReceiveLong(EmulatorPort(port_kind), data, size);
  {
    std::unique_lock<std::mutex> guard(mu_);
    const std::shared_ptr<Port> port = FindPort(handle, false);
    if (port) {
      MidiMessage done{MidiEvent::kOutDone};
      done.data = data;
      done.size = size;
      Invoke(guard, port, handle, done);
    }
  }
  return accepted ? kMmNoError : kMmError;
}

uint16_t VirtualMidiSystem::OpenIn(MidiHandle* handle, uint16_t device, MidiCallback callback) {
  std::unique_lock<std::mutex> guard(mu_);
  return Open(guard, handle, device, std::move(callback), true);
}

uint16_t VirtualMidiSystem::CloseIn(MidiHandle handle) {
  std::unique_lock<std::mutex> guard(mu_);
  return Close(guard, handle, true);
}

uint16_t VirtualMidiSystem::StartIn(MidiHandle handle) {
  std::lock_guard<std::mutex> guard(mu_);
  const std::shared_ptr<Port> port = FindPort(handle, true);
  if (!port) return kMmInvalidHandle;
  port->started = true;
  return kMmNoError;
}

// Leaves the queue alone. Messages that fall due while the input is stopped are discarded by Run,
// but one due after a later StartIn is still delivered.
uint16_t VirtualMidiSystem::StopIn(MidiHandle handle) {
  std::lock_guard<std::mutex> guard(mu_);
  const std::shared_ptr<Port> port = FindPort(handle, true);
  if (!port) return kMmInvalidHandle;
  port->started = false;
  return kMmNoError;
}

uint16_t VirtualMidiSystem::ResetIn(MidiHandle handle) {
  std::unique_lock<std::mutex> guard(mu_);
  const std::shared_ptr<Port> port = FindPort(handle, true);
  if (!port) return kMmInvalidHandle;
  // Cleared before the wait, which releases mu_, so messages arriving meanwhile are not delivered
  // unless the input is started again.
  port->started = false;
  DropDeliveries(handle);
  // A message already taken from the queue may be on its way into the callback on the
  // delivery thread: let it finish, so nothing from before the reset arrives after it.
  WaitForCallbacks(guard, *port);
  return kMmNoError;
}

uint16_t VirtualMidiSystem::GetInId(MidiHandle handle, uint16_t* device) {
  if (device == nullptr) return kMmInvalidParam;
  std::lock_guard<std::mutex> guard(mu_);
  const std::shared_ptr<Port> port = FindPort(handle, true);
  if (!port) return kMmInvalidHandle;
  *device = port->device;
  return kMmNoError;
}

// ---- Deliveries.

void VirtualMidiSystem::DropDeliveries(MidiHandle handle) {
  std::erase_if(queue_, [handle](const auto& item) { return item.second.handle == handle; });
  // Emptying the queue may be what WaitForDeliveries is waiting for, and Run would not signal it
  // for items it did not take out.
  if (queue_.empty()) done_.notify_all();
}

void VirtualMidiSystem::Enqueue(Clock::time_point due, Delivery delivery) {
  // The arrival number breaks ties, so messages with the same due time keep the order in which
  // they came.
  queue_.emplace(QueueKey{due, arrivals_++}, std::move(delivery));
  // The new message may be due before the one Run is sleeping towards, so Run must look at the
  // queue again.
  wake_.notify_all();
}

void VirtualMidiSystem::OnReply(const sorcom_emu::Synth* from, std::vector<uint8_t> reply) {
  // The synth's own lock is not held while it calls its sink.
  Clock::time_point due = Clock::now() + std::chrono::milliseconds(from->reply_delay_ms());
  std::lock_guard<std::mutex> guard(mu_);
  int id = -1;
  for (size_t k = 0; k < synths_.size(); ++k) {
    if (synths_[k].synth.get() == from) id = static_cast<int>(k);
  }
  if (id < 0) return;
  if (pacing_) {
    SynthEntry& entry = synths_[static_cast<size_t>(id)];
    due = std::max(due, entry.reply_wire_free) + kWireByteTime * static_cast<int64_t>(reply.size());
    entry.reply_wire_free = due;
  }
  for (const Device& d : inputs_) {
    if (d.synth != id || d.handle == 0) continue;
    Delivery delivery;
    delivery.handle = d.handle;
    delivery.is_long = true;
    delivery.bytes = reply;
    Enqueue(due, std::move(delivery));
  }
}

// Queues the message at once, without pacing. Whether the input is started is tested only when Run
// takes the message out.
uint16_t VirtualMidiSystem::InjectShort(uint16_t device, uint32_t message) {
  std::lock_guard<std::mutex> guard(mu_);
  if (device >= inputs_.size()) return kMmBadDeviceId;
  const MidiHandle handle = inputs_[device].handle;
  if (handle == 0) return kMmNoError;  // nobody listens: lost, as on a real port
  Delivery delivery;
  delivery.handle = handle;
  delivery.message = message;
  Enqueue(Clock::now(), std::move(delivery));
  return kMmNoError;
}

uint16_t VirtualMidiSystem::InjectLong(uint16_t device, const uint8_t* data, size_t size) {
  if (data == nullptr && size != 0) return kMmInvalidParam;
  std::lock_guard<std::mutex> guard(mu_);
  if (device >= inputs_.size()) return kMmBadDeviceId;
  const MidiHandle handle = inputs_[device].handle;
  if (handle == 0) return kMmNoError;
  Delivery delivery;
  delivery.handle = handle;
  delivery.is_long = true;
  if (size != 0) delivery.bytes.assign(data, data + size);
  Enqueue(Clock::now(), std::move(delivery));
  return kMmNoError;
}

void VirtualMidiSystem::SetWirePacing(bool on) {
  std::lock_guard<std::mutex> guard(mu_);
  pacing_ = on;
}

bool VirtualMidiSystem::wire_pacing() const {
  std::lock_guard<std::mutex> guard(mu_);
  return pacing_;
}

void VirtualMidiSystem::SetPaceSleeper(PaceSleeper sleeper) {
  std::lock_guard<std::mutex> guard(mu_);
  sleeper_ = std::move(sleeper);
}

void VirtualMidiSystem::PaceTransmission(size_t bytes) const {
  PaceSleeper sleeper;
  {
    std::lock_guard<std::mutex> guard(mu_);
    if (!pacing_ || bytes == 0) return;
    // Copied so that the sleep runs without mu_; other calls and deliveries go on meanwhile, and
    // SetPaceSleeper may replace the original.
    sleeper = sleeper_;
  }
  const std::chrono::microseconds wire = kWireByteTime * static_cast<int64_t>(bytes);
  if (sleeper) {
    sleeper(wire);
  } else {
    std::this_thread::sleep_for(wire);
  }
}

void VirtualMidiSystem::WaitForDeliveries() {
  std::unique_lock<std::mutex> guard(mu_);
  // On the delivery thread this call comes from a callback, so delivering_ is true and waiting
  // would block the very thread that has to clear it.
  if (std::this_thread::get_id() == thread_.get_id()) return;
  // An empty queue is not enough, as the last message leaves it before its callback runs. Messages
  // added during the wait are waited for too.
  done_.wait(guard, [this] { return (queue_.empty() && !delivering_) || stopping_; });
}

// Holds mu_ except while sleeping or inside Invoke. After each sleep it starts over, since an
// earlier message may have arrived, the awaited one may have been dropped, or stopping_ may be
// set.
void VirtualMidiSystem::Run() {
  std::unique_lock<std::mutex> guard(mu_);
  while (!stopping_) {
    if (queue_.empty()) {
      wake_.wait(guard);
      continue;
    }
    const auto first = queue_.begin();
    const Clock::time_point due = first->first.first;
    if (due > Clock::now()) {
      wake_.wait_until(guard, due);
      continue;
    }
    // Moved out before the erase, because the queue can change while Invoke has the lock released.
    // The callback's data pointer refers to this local, so it is good only during the call.
    const Delivery delivery = std::move(first->second);
    queue_.erase(first);
    const std::shared_ptr<Port> port = FindPort(delivery.handle, true);
    if (port && port->started) {
      delivering_ = true;
      MidiMessage message{delivery.is_long ? MidiEvent::kInLongData : MidiEvent::kInData};
      message.message = delivery.message;
      message.data = delivery.bytes.data();
      message.size = delivery.bytes.size();
      Invoke(guard, port, delivery.handle, message);
      delivering_ = false;
    }
    // Also reached when the message was discarded because its port was closed or stopped, so that
    // waiters learn of the empty queue in that case too.
    if (queue_.empty()) done_.notify_all();
  }
  done_.notify_all();
}

// ---- Host helpers.

size_t SerializeSynthLog(const sorcom_emu::Synth& synth, uint8_t* buffer, size_t capacity) {
  constexpr size_t kEntryHead = 6;  // port, kind, u32 length
  size_t needed = 0;
  size_t written = 0;
  bool full = buffer == nullptr;
  // Walked in place: the log is not copied to be asked for.
  synth.VisitLog([&](const sorcom_emu::LoggedMessage& m) {
    const size_t entry = kEntryHead + m.bytes.size();
    needed += entry;
    if (full || !FieldFits(capacity, written, entry)) {
      full = true;
      return;
    }
    uint8_t* p = buffer + written;
    p[0] = m.port == sorcom_emu::Port::kDaughter ? 2 : 1;
    p[1] = m.is_short ? 0 : 1;
    EncodeFixed32(p + 2, static_cast<uint32_t>(m.bytes.size()));
    if (!m.bytes.empty()) std::memcpy(p + kEntryHead, m.bytes.data(), m.bytes.size());
    written += entry;
  });
  return needed;
}

// The code is the index into the table, 0 for kNone up to 4 for kGarbledReply, so reordering the
// table changes what callers' codes mean. Any other code, or a null pointer, gives false and
// writes nothing.
bool EmulatorFaultFromCode(int code, sorcom_emu::Fault* fault) {
  static constexpr sorcom_emu::Fault kFaults[] = {
      sorcom_emu::Fault::kNone, sorcom_emu::Fault::kSilent, sorcom_emu::Fault::kRefusePuts,
      sorcom_emu::Fault::kShortReply, sorcom_emu::Fault::kGarbledReply};
  if (fault == nullptr || code < 0 || code >= static_cast<int>(std::size(kFaults))) return false;
  *fault = kFaults[code];
  return true;
}

}  // namespace sorcom
