// See midi_backend_select.h.
#include "platform/midi/midi_backend_select.h"

#include <cstdlib>
#include <utility>

#include "base/ascii.h"
#include "platform/midi/alsa_rawmidi.h"
#include "platform/midi/jack_midi.h"
#include "platform/midi/midi_port_map.h"
#include "platform/midi/virtual_midi.h"

namespace sorcom {
namespace {

// No devices at all: what a backend that could not start leaves.
class EmptyMidiSystem : public MidiSystem {
 public:
  uint16_t NumOutDevices() override { return 0; }
  uint16_t NumInDevices() override { return 0; }
  uint16_t GetOutCaps(uint16_t, uint8_t*, size_t) override { return kMmBadDeviceId; }
  uint16_t GetInCaps(uint16_t, uint8_t*, size_t) override { return kMmBadDeviceId; }
  uint16_t OpenOut(MidiHandle* handle, uint16_t, MidiCallback) override { return Refuse(handle); }
  uint16_t CloseOut(MidiHandle) override { return kMmInvalidHandle; }
  uint16_t ResetOut(MidiHandle) override { return kMmInvalidHandle; }
  uint16_t ShortMsg(MidiHandle, uint32_t) override { return kMmInvalidHandle; }
  uint16_t LongMsg(MidiHandle, const uint8_t*, size_t) override { return kMmInvalidHandle; }
  uint16_t OpenIn(MidiHandle* handle, uint16_t, MidiCallback) override { return Refuse(handle); }
  uint16_t CloseIn(MidiHandle) override { return kMmInvalidHandle; }
  uint16_t StartIn(MidiHandle) override { return kMmInvalidHandle; }
  uint16_t StopIn(MidiHandle) override { return kMmInvalidHandle; }
  uint16_t ResetIn(MidiHandle) override { return kMmInvalidHandle; }
  uint16_t GetInId(MidiHandle, uint16_t*) override { return kMmInvalidHandle; }
  std::string FixDevices() override { return {}; }

 private:
  static uint16_t Refuse(MidiHandle* handle) {
    // Handles are nonzero, so a caller that ignores the error code is left with 0, which matches
    // no open device.
    if (handle != nullptr) *handle = 0;
    return kMmBadDeviceId;
  }
};

}  // namespace

MidiBackendSelect::MidiBackendSelect(VirtualMidiSystem& virtual_devices,
                                     std::function<std::string()> map_path)
    : virtual_(virtual_devices), map_path_(std::move(map_path)) {}

MidiBackendSelect::~MidiBackendSelect() = default;

// The check and the assignment share mu_ with the start in Backend(), so a name is either taken
// before the start or refused, never accepted too late to matter. An empty name withdraws an
// earlier choice.
bool MidiBackendSelect::Choose(std::string_view name) {
  std::lock_guard<std::mutex> guard(mu_);
  if (active_.load() != nullptr) return false;
  chosen_ = std::string(name);
  return true;
}

std::string MidiBackendSelect::ChosenName() {
  std::lock_guard<std::mutex> guard(mu_);
  return BackendName();
}

std::string MidiBackendSelect::BackendName() const {
  if (!chosen_.empty()) return chosen_;
  const char* env = std::getenv("SORCOM_MIDI");
  return env != nullptr && *env != '\0' ? env : "virtual";
}

// Answers without starting a backend: once one runs, the pointer decides; before that, the name
// that Backend() would use does.
bool MidiBackendSelect::UsesVirtualDevices() {
  std::lock_guard<std::mutex> guard(mu_);
  if (MidiSystem* active = active_.load()) return active == &virtual_;
  return EqualsNoCase(BackendName(), "virtual");
}

MidiSystem& MidiBackendSelect::Backend() {
  if (MidiSystem* active = active_.load(std::memory_order_acquire)) return *active;
  std::lock_guard<std::mutex> guard(mu_);
  if (MidiSystem* active = active_.load()) return *active;
  const std::string name = BackendName();
  MidiSystem* chosen = nullptr;
  if (EqualsNoCase(name, "virtual")) {
    chosen = &virtual_;
  } else if (EqualsNoCase(name, "alsa") || EqualsNoCase(name, "jack")) {
    const MidiPortMap map = ReadMidiPortMap(map_path_ ? map_path_() : std::string());
    std::string why;
    owned_ = EqualsNoCase(name, "jack") ? MakeJackMidiSystem(map, &why, &notice_)
                                        : MakeRawMidiSystem(map, &why);
    if (!owned_) problem_ = "the MIDI backend '" + name + "' could not start: " + why;
  } else {
    problem_ =
        "the MIDI backend '" + name + "' is unknown (SORCOM_MIDI may be virtual, alsa or jack).";
  }
  if (chosen == nullptr) {
    if (!owned_) owned_ = std::make_unique<EmptyMidiSystem>();
    chosen = owned_.get();
  }
  active_.store(chosen, std::memory_order_release);
  return *chosen;
}

std::string MidiBackendSelect::FixDevices() {
  // Must come before the lock: Backend() takes mu_ itself, and it is the call that may fill
  // problem_.
  const std::string fixed = Backend().FixDevices();
  std::lock_guard<std::mutex> guard(mu_);
  std::string problem = std::move(problem_);
  // A moved-from string has unspecified contents; clearing it makes sure the reason is given only
  // once.
  problem_.clear();
  return problem.empty() ? fixed : problem;
}

std::string MidiBackendSelect::TakeNotice() {
  std::lock_guard<std::mutex> guard(mu_);
  std::string notice = std::move(notice_);
  notice_.clear();
  return notice;
}

}  // namespace sorcom
