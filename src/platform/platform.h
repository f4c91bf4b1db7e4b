// The platform seam. Everything the library needs from its surroundings (settings files,
// directories, time, the host's windows, messages and prompts, the module usage count,
// files, MIDI devices) reaches it through this one interface. CSorcomApp is constructed
// with a Platform; the static instance behind the C exports uses the Linux one
// (api/library.h); tests construct their own.
//
// Nothing here knows of synths or banks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/paths.h"

namespace sorcom {

class ByteFile;
class FileSystem;
class MidiSystem;

// Message box styles and answers, with the platform's values.
enum : unsigned {
  kMbOk = 0x0000,
  kMbOkCancel = 0x0001,
  kMbYesNo = 0x0004,
  kMbIconStop = 0x0010,
  kMbIconExclamation = 0x0030,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// The open-file dialog: a title, a filter ("WAV files\0*.wav\0"-style pairs as one
// string with '|' separators), an initial file name; the chosen path on success.
struct OpenFileRequest {
  uint16_t owner = 0;
  std::string title;
  std::string filter;
  std::string initial_dir;
  std::string initial_name;
  std::string chosen;  // out
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Settings files, with the platform's profile semantics. `file` is a full path, or a
  // bare file name, which is looked up in the Windows directory.
  virtual int GetPrivateProfileInt(std::string_view section, std::string_view key,
                                   int default_value, std::string_view file) = 0;
  virtual std::string GetPrivateProfileString(std::string_view section, std::string_view key,
                                              std::string_view default_value,
                                              std::string_view file) = 0;
  // A null value deletes the key. Returns false when the file could not be written.
  virtual bool WritePrivateProfileString(std::string_view section, std::string_view key,
                                         const char* value, std::string_view file) = 0;

  // --- Directories. Empty when unknown.
  virtual std::string GetWindowsDirectory() = 0;
  virtual std::string GetModuleDirectory() = 0;

  // --- Time: milliseconds, 32-bit, wrapping.
  virtual uint32_t GetTickCount() = 0;
  // How long from now until GetTickCount() reads `target`, given that it read `now` a
  // moment ago; 0 when `target` is not ahead of `now` (unsigned distance above
  // 0x7FFFFFFF). Never more than the whole milliseconds between the two, so a wait that
  // sleeps this long and reads the tick again never oversleeps the tick it waits for.
  // This one knows only whole ticks; a platform with a finer clock behind its tick says
  // exactly when the current millisecond ends.
  virtual uint64_t MicrosecondsUntilTick(uint32_t target, uint32_t now) {
    const uint32_t left = target - now;
    return left > 0x7FFFFFFFu ? 0 : static_cast<uint64_t>(left) * 1000;
  }

  // --- The host: windows, registered messages, the message pump, prompts.
  virtual uint16_t RegisterWindowMessage(std::string_view name) = 0;
  // Synchronous: returns once the window's callback has handled the message. Sending to
  // window 0 or an unknown window does nothing and returns 0.
  virtual intptr_t SendMessage(uint16_t window, uint16_t message, uint16_t wparam,
                               intptr_t lparam) = 0;
  // Lets the client process its pending window messages (the host's pump hook, if any).
  virtual void PumpMessages() = 0;
  // A modal message box; without a handler the safe answer: OK for an OK-only box,
  // Cancel (or No) for a choice.
  virtual int MessageBox(uint16_t owner, const std::string& text, const std::string& caption,
                         unsigned style, unsigned help_id) = 0;
  // The open-file dialog; false (nothing chosen) without a handler.
  virtual bool GetOpenFileName(OpenFileRequest& request) = 0;
  // The wait cursor around a slow step; a host may show it, the default does nothing.
  virtual void SetWaitCursor(bool on) { (void)on; }

  // --- The module usage count: how many clients have the library loaded.
  virtual int GetModuleUsage() = 0;

  // --- Files.
  // Whether a file (anything but a directory) exists under `path` as spelled or found
  // without regard to case (ResolveExistingPath of platform/files/paths.h, the one lookup).
  bool FileExists(std::string_view path) { return !ResolveExistingPath(path).empty(); }
  virtual bool DeleteFile(std::string_view path) = 0;
  // The file layer every file is opened through, reads as writes (settings, bank, WAV and
  // SYX files), so that a test platform can make writes fail, the disk fill up or reads
  // come up short or fail (platform/files/file_system.h).
  virtual FileSystem& Files() = 0;

  // --- MIDI devices.
  virtual MidiSystem& Midi() = 0;
};

}  // namespace sorcom
