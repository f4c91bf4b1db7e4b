// The platform on Linux: settings files with profile semantics in the Windows directory
// ($SORCOM_WINDIR, else $XDG_CONFIG_HOME/sorcom, else ~/.config/sorcom), the library's
// own directory ($SORCOM_MODULE_DIR, else where libsorcom.so was loaded from), a steady
// millisecond tick, the host's windows and handlers, the usage count, and the MIDI layer:
// the backend chosen by the host or $SORCOM_MIDI (midi_backend_select.h), the built-in
// virtual devices by default.
//
// Tests construct their own instance with fixed directories; the handlers are set by
// the host (host.h) or by a test.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "platform/files/file_system.h"
#include "platform/midi/midi_backend_select.h"
#include "platform/midi/virtual_midi.h"
#include "platform/platform.h"
#include "platform/window_table.h"

namespace sorcom {

using MessagePumpHook = void (*)(void* user);
using MessageBoxHook = int (*)(uint16_t owner, const char* text, const char* caption,
                               unsigned style, unsigned help_id, void* user);
using OpenFileHook = int (*)(uint16_t owner, const char* title, const char* filter,
                             const char* initial_dir, const char* initial_name, char* chosen,
                             size_t capacity, void* user);

// The answer of a message box that nobody is shown: OK where OK is the only button,
// No on a yes/no question, Cancel on any other choice.
int SafeMessageBoxAnswer(unsigned style);

class PosixPlatform : public Platform {
 public:
  struct Options {
    std::optional<std::string> windows_directory;  // instead of the environment
    std::optional<std::string> module_directory;
  };
  PosixPlatform();
  explicit PosixPlatform(Options options);

  int GetPrivateProfileInt(std::string_view section, std::string_view key, int default_value,
                           std::string_view file) override;
  std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                      std::string_view default_value,
                                      std::string_view file) override;
  bool WritePrivateProfileString(std::string_view section, std::string_view key, const char* value,
                                 std::string_view file) override;
  std::string GetWindowsDirectory() override;
  std::string GetModuleDirectory() override;
  uint32_t GetTickCount() override;
  uint64_t MicrosecondsUntilTick(uint32_t target, uint32_t now) override;
  uint16_t RegisterWindowMessage(std::string_view name) override;
  intptr_t SendMessage(uint16_t window, uint16_t message, uint16_t wparam,
                       intptr_t lparam) override;
  void PumpMessages() override;
  int MessageBox(uint16_t owner, const std::string& text, const std::string& caption,
                 unsigned style, unsigned help_id) override;
  bool GetOpenFileName(OpenFileRequest& request) override;
  int GetModuleUsage() override;
  bool DeleteFile(std::string_view path) override;
  MidiSystem& Midi() override { return midi_; }
  // The platform's own file layer: a fault hook installed on it affects only this platform.
  FileSystem& Files() override { return files_; }

  // Host controls.
  WindowTable& Windows() { return windows_; }
  void SetMessagePump(MessagePumpHook hook, void* user);
  void SetMessageBoxHandler(MessageBoxHook hook, void* user);
  void SetOpenFileHandler(OpenFileHook hook, void* user);
  int AttachClient();
  int DetachClient();
  // The built-in virtual devices, whichever backend is in use.
  VirtualMidiSystem& VirtualMidi() { return virtual_midi_; }
  // The virtual devices when they are (or will be) the backend in use, else null.
  VirtualMidiSystem* ActiveVirtualMidi() {
    return midi_.UsesVirtualDevices() ? &virtual_midi_ : nullptr;
  }
  // Chooses the MIDI backend by name; false once it has started.
  bool ChooseMidiBackend(std::string_view name) { return midi_.Choose(name); }
  std::string MidiBackendName() { return midi_.ChosenName(); }

  // The full path a settings-file name stands for: a bare name lives in the Windows
  // directory.
  std::string SettingsFilePath(std::string_view file);

 private:
  Options options_;
  WindowTable windows_;
  std::mutex hooks_mutex_;
  MessagePumpHook pump_ = nullptr;
  void* pump_user_ = nullptr;
  MessageBoxHook message_box_ = nullptr;
  void* message_box_user_ = nullptr;
  OpenFileHook open_file_ = nullptr;
  void* open_file_user_ = nullptr;
  std::atomic<int> clients_{1};  // the process that loaded the library
  FileSystem files_;
  VirtualMidiSystem virtual_midi_;
  MidiBackendSelect midi_;  // after the devices it may hand calls to
};

}  // namespace sorcom
