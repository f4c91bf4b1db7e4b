// See settings.h.
#include "frame/settings.h"

#include <algorithm>
#include <string>

#include "platform/platform.h"
#include "resources/strings.h"

namespace sorcom {

namespace {
constexpr const char* kFlags = "Flags";
constexpr const char* kReboot = "Reboot";
constexpr const char* kDiagnostics = "Diagnostics";
}  // namespace

// Both the Sorcom and the Sorcom32 section use this key, so a change here moves the entry in both.
std::string Settings::DirtyKey(std::string_view synth) {
  std::string key(synth);
  key += ' ';
  key += LoadString(kTextDirty);
  return key;
}

// The integer getters all come through here, so an empty settings path gives each of them its own
// default without asking the platform.
int Settings::ReadInt(std::string_view section, std::string_view key, int default_value) {
  if (ini_path_.empty()) return default_value;
  return platform_.GetPrivateProfileInt(section, key, default_value, ini_path_);
}

// A null value is passed on and deletes the key, which is how DeleteLastBankLoaded works; an empty
// string instead leaves the key with an empty value.
bool Settings::Write(std::string_view section, std::string_view key, const char* value) {
  if (ini_path_.empty()) return false;
  return platform_.WritePrivateProfileString(section, key, value, ini_path_);
}

bool Settings::WriteInt(std::string_view section, std::string_view key, int value) {
  return Write(section, key, std::to_string(value).c_str());
}

int Settings::ReadReboot() { return ReadInt(kFlags, kReboot, 0); }
bool Settings::WriteRebootCleared() { return Write(kFlags, kReboot, "0"); }

std::string Settings::ReadLastBankLoaded(std::string_view synth) {
  // String reads do not pass through ReadInt, so they need their own test for an empty settings
  // path.
  if (ini_path_.empty()) return std::string();
  return platform_.GetPrivateProfileString(synth, LoadString(kTextLastBankLoaded), "", ini_path_);
}
bool Settings::WriteLastBankLoaded(std::string_view synth, std::string_view path) {
  // The view may lack a terminating zero, so it is copied into a string; that temporary lives
  // until Write has returned.
  return Write(synth, LoadString(kTextLastBankLoaded), std::string(path).c_str());
}
bool Settings::DeleteLastBankLoaded(std::string_view synth) {
  return Write(synth, LoadString(kTextLastBankLoaded), nullptr);
}

int Settings::ReadMasterVolume(std::string_view synth) {
  // An entry of 200 reads as 127 and one of -5 as 0; a missing entry gives full volume.
  return std::clamp(ReadInt(synth, LoadString(kTextMasterVolume), 127), 0, 127);
}
// Unlike the master volume, this and the other preset getters return the stored number unclamped,
// so the caller has to check its range.
int Settings::ReadReverbPreset(std::string_view synth) {
  return ReadInt(synth, LoadString(kTextReverbPreset), 1);
}
int Settings::ReadChorusPreset(std::string_view synth) {
  return ReadInt(synth, LoadString(kTextChorusPreset), 1);
}
int Settings::ReadDaughterReverbPreset(std::string_view synth) {
  return ReadInt(synth, LoadString(kTextDaughterReverbPreset), 1);
}
int Settings::ReadDaughterChorusPreset(std::string_view synth) {
  return ReadInt(synth, LoadString(kTextDaughterChorusPreset), 1);
}
bool Settings::WriteReverbPreset(std::string_view synth, int preset) {
  return WriteInt(synth, LoadString(kTextReverbPreset), preset);
}
bool Settings::WriteChorusPreset(std::string_view synth, int preset) {
  return WriteInt(synth, LoadString(kTextChorusPreset), preset);
}
bool Settings::WriteDaughterReverbPreset(std::string_view synth, int preset) {
  return WriteInt(synth, LoadString(kTextDaughterReverbPreset), preset);
}
bool Settings::WriteDaughterChorusPreset(std::string_view synth, int preset) {
  return WriteInt(synth, LoadString(kTextDaughterChorusPreset), preset);
}
bool Settings::WriteDaughterFxPreset(std::string_view synth, int preset) {
  return WriteInt(synth, LoadString(kTextDaughterFxPreset), preset);
}
int Settings::ReadQuickLoad(std::string_view synth) {
  return ReadInt(synth, LoadString(kTextQuickLoad), 1);
}
// Gives no fallback, so a caller can tell a missing entry from a configured one; ReadQuickLoadBank
// hides that difference.
std::string Settings::ReadQuickLoadBankEntry(std::string_view synth) {
  if (ini_path_.empty()) return {};
  return platform_.GetPrivateProfileString(synth, LoadString(kTextQuickLoadBank), "", ini_path_);
}

std::string Settings::ReadQuickLoadBank(std::string_view synth, std::string_view module_directory) {
  std::string fallback(module_directory);
  if (fallback.empty() || (fallback.back() != '/' && fallback.back() != '\\')) fallback += '/';
  fallback += LoadString(kTextRomBank);
  if (ini_path_.empty()) return fallback;
  return platform_.GetPrivateProfileString(synth, LoadString(kTextQuickLoadBank), fallback,
                                           ini_path_);
}

// The delay is returned as stored, negative values included. If one is handed on to
// CSorcomApp::YieldingWait, it sign-extends to a value above 0x7FFFFFFF and means a single yield.
int Settings::ReadPatchDelay() {
  return ReadInt(LoadString(kTextSorcomSection), LoadString(kTextPatchDelay), 0);
}
int Settings::ReadSampleDelay() {
  return ReadInt(LoadString(kTextSorcomSection), LoadString(kTextSampleDelay), 0);
}
bool Settings::WriteSorcomDirty(std::string_view synth, std::string_view value) {
  return Write(LoadString(kTextSorcomSection), DirtyKey(synth), std::string(value).c_str());
}
// Reads a different section from the one WriteSorcomDirty writes, so the two do not form a pair: a
// value written there is not seen here.
int Settings::ReadSorcom32Dirty(std::string_view synth) {
  return ReadInt(LoadString(kTextSorcom32Section), DirtyKey(synth), 0);
}
bool Settings::WriteSorcom32DirtyCleared(std::string_view synth) {
  return Write(LoadString(kTextSorcom32Section), DirtyKey(synth), "0");
}

// The key is the output's product name, not the synth's name, so synths on outputs with the same
// name share one timeout. Zero and negative entries are passed on unchanged.
int Settings::ReadTimeout(std::string_view output_name) {
  return ReadInt(LoadString(kTextTimeouts), output_name, kDefaultTimeoutMs);
}
int Settings::ReadDiagnostics() { return ReadInt(LoadString(kTextPreferences), kDiagnostics, 0); }
int Settings::ReadIgnoreDriver(std::string_view output_name) {
  return ReadInt(LoadString(kTextIgnoreDrivers), output_name, 0);
}
int Settings::ReadSmpHdrAmpAdjust(bool sixteen_bit) {
  // The sample width selects only the default; an entry in the file applies to both widths.
  return ReadInt(LoadString(kTextDefaultsSection), LoadString(kTextSmpHdrAmpAdjust),
                 sixteen_bit ? 244 : 246);
}

void Settings::DeleteDiagnosticsFile() {
  const std::string dir = platform_.GetWindowsDirectory();
  if (dir.empty()) return;
  const std::string existing = ResolveExistingPath(dir + "/" + kDiagnosticsFileName);
  if (!existing.empty()) platform_.DeleteFile(existing);
}

// Bypasses Write because that targets sorcom.ini; entries are therefore written even when the
// settings path is empty, and a failure is dropped.
void Settings::WriteDiagnosticsEntry(std::string_view section, std::string_view key) {
  // A bare name: the platform places it in the Windows directory.
  platform_.WritePrivateProfileString(section, key, "TRUE", kDiagnosticsFileName);
}

}  // namespace sorcom
