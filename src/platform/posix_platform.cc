// See posix_platform.h.
#include "platform/posix_platform.h"

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/files/paths.h"
#include "platform/files/profile.h"
#include "platform/midi/midi_port_map.h"

namespace sorcom {

// Answers the library's platform calls by passing each to a helper: settings to the profile
// functions, window messages to windows_, time to the steady clock, prompts to hooks the host
// installs. A settings call first turns its file name into a full path and gives up if there is
// none. The hooks and their user pointers share one mutex, which is held only to store or copy
// them. With no hook installed, a prompt gets a fixed answer and pumping does nothing.
PosixPlatform::PosixPlatform() : PosixPlatform(Options{}) {}
// The map path is worked out when the lambda is called, not here, and through this object, so the
// lambda is usable only while the object lives.
PosixPlatform::PosixPlatform(Options options)
    : options_(std::move(options)),
      midi_(virtual_midi_, [this] { return MidiPortMapPath(GetModuleDirectory()); }) {}

// A name with a slash after conversion is returned as it is, even if relative; a bare one is
// joined to the Windows directory. An empty result means that directory is unknown, and callers
// must test for it.
std::string PosixPlatform::SettingsFilePath(std::string_view file) {
  std::string name = ToHostPath(file);
  if (name.find('/') != std::string::npos) return name;
  const std::string dir = GetWindowsDirectory();
  return dir.empty() ? std::string() : JoinPath(dir, name);
}

int PosixPlatform::GetPrivateProfileInt(std::string_view section, std::string_view key,
                                        int default_value, std::string_view file) {
  const std::string path = SettingsFilePath(file);
  if (path.empty()) return default_value;
  return ProfileGetInt(files_, path, section, key, default_value);
}

std::string PosixPlatform::GetPrivateProfileString(std::string_view section, std::string_view key,
                                                   std::string_view default_value,
                                                   std::string_view file) {
  const std::string path = SettingsFilePath(file);
  if (path.empty()) return std::string(default_value);
  return ProfileGetString(files_, path, section, key, default_value);
}

bool PosixPlatform::WritePrivateProfileString(std::string_view section, std::string_view key,
                                              const char* value, std::string_view file) {
  const std::string path = SettingsFilePath(file);
  if (path.empty()) return false;
  return ProfileWriteString(files_, path, section, key, value);
}

std::string PosixPlatform::GetWindowsDirectory() {
  // A directory that is set wins even when it is an empty string, which makes bare settings names
  // unresolvable.
  return options_.windows_directory ? *options_.windows_directory : WindowsDirectory();
}

std::string PosixPlatform::GetModuleDirectory() {
  return options_.module_directory ? *options_.module_directory : ModuleDirectory();
}

uint32_t PosixPlatform::GetTickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Example: now 100, target 103, clock at 101.4 ms. left is 3, moved 1, ahead 2 and into 400, so
// the result is 1600 us, ending exactly as tick 103 begins.
uint64_t PosixPlatform::MicrosecondsUntilTick(uint32_t target, uint32_t now) {
  const uint32_t left = target - now;
  if (left > 0x7FFFFFFFu) return 0;
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(since);
  const uint32_t tick = static_cast<uint32_t>(whole.count());
  const uint32_t moved = tick - now;
  // A tick read from this clock: `target` comes when that many more milliseconds have
  // begun, counted from where the clock stands inside the current one. A tick of another
  // kind (a subclass's) gets its whole milliseconds.
  if (moved > left) return static_cast<uint64_t>(left) * 1000;
  const auto into = std::chrono::duration_cast<std::chrono::microseconds>(since - whole);
  const uint32_t ahead = left - moved;
  // Without this exit the unsigned subtraction below would wrap. With ahead at least 1 it cannot,
  // as into is at most 999.
  if (ahead == 0) return 0;
  return static_cast<uint64_t>(ahead) * 1000 - static_cast<uint64_t>(into.count());
}

uint16_t PosixPlatform::RegisterWindowMessage(std::string_view name) {
  return windows_.Register(name);
}

intptr_t PosixPlatform::SendMessage(uint16_t window, uint16_t message, uint16_t wparam,
                                    intptr_t lparam) {
  if (window == 0) return 0;
  return windows_.Send(window, message, wparam, lparam);
}

// Hook and user change under one lock, so a reader never pairs a new hook with an old user. A call
// that has already copied the old pair may still run after this returns.
void PosixPlatform::SetMessagePump(MessagePumpHook hook, void* user) {
  std::lock_guard<std::mutex> guard(hooks_mutex_);
  pump_ = hook;
  pump_user_ = user;
}

void PosixPlatform::SetMessageBoxHandler(MessageBoxHook hook, void* user) {
  std::lock_guard<std::mutex> guard(hooks_mutex_);
  message_box_ = hook;
  message_box_user_ = user;
}

void PosixPlatform::SetOpenFileHandler(OpenFileHook hook, void* user) {
  std::lock_guard<std::mutex> guard(hooks_mutex_);
  open_file_ = hook;
  open_file_user_ = user;
}

void PosixPlatform::PumpMessages() {
  MessagePumpHook hook;
  void* user;
  {
    std::lock_guard<std::mutex> guard(hooks_mutex_);
    hook = pump_;
    user = pump_user_;
  }
  // Called with the mutex released, so the hook may install hooks or pump again without deadlock.
  if (hook != nullptr) hook(user);
}

int PosixPlatform::MessageBox(uint16_t owner, const std::string& text, const std::string& caption,
                              unsigned style, unsigned help_id) {
  MessageBoxHook hook;
  void* user;
  {
    std::lock_guard<std::mutex> guard(hooks_mutex_);
    hook = message_box_;
    user = message_box_user_;
  }
  if (hook != nullptr) return hook(owner, text.c_str(), caption.c_str(), style, help_id, user);
  return SafeMessageBoxAnswer(style);
}

int SafeMessageBoxAnswer(unsigned style) {
  // The low four bits pick the buttons; icon bits are ignored. kMbYesNo with kMbIconStop is 0x14,
  // masked to 4, giving kIdNo.
  switch (style & 0x000F) {
    case kMbOk:
      return kIdOk;
    case kMbYesNo:
      return kIdNo;
    default:
      return kIdCancel;
  }
}

bool PosixPlatform::GetOpenFileName(OpenFileRequest& request) {
  OpenFileHook hook;
  void* user;
  {
    std::lock_guard<std::mutex> guard(hooks_mutex_);
    hook = open_file_;
    user = open_file_user_;
  }
  if (hook == nullptr) return false;
  std::vector<char> chosen(4096, '\0');
  const int ok = hook(request.owner, request.title.c_str(), request.filter.c_str(),
                      request.initial_dir.c_str(), request.initial_name.c_str(), chosen.data(),
                      chosen.size(), user);
  // Ends the string inside the buffer even if the hook filled it all, so a path has at most 4095
  // characters.
  chosen.back() = '\0';
  // An empty path counts as nothing chosen even if the hook reports success; request.chosen is
  // then left unchanged.
  if (!ok || chosen[0] == '\0') return false;
  request.chosen = chosen.data();
  return true;
}

int PosixPlatform::GetModuleUsage() { return clients_.load(); }
int PosixPlatform::AttachClient() { return ++clients_; }
// A failed exchange reloads current, so the bound is tested again. Two threads detaching at 3
// leave 1: the loser sees 2 and retries.
int PosixPlatform::DetachClient() {
  int current = clients_.load();
  // The loading process itself stays a client: the count never drops below 1.
  while (current > 1 && !clients_.compare_exchange_weak(current, current - 1)) {
  }
  return clients_.load();
}

bool PosixPlatform::DeleteFile(std::string_view path) { return RemoveFile(path); }

}  // namespace sorcom
