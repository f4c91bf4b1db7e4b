// Typed access to every section and key of sorcom.ini that the library reads or writes,
// and to the diagnostics file SORDIAGS.TXT. Missing keys give their defaults; unreadable
// or missing files behave as empty ones. A synth's section is its name; its "Dirty" key
// is its name, a blank and "Dirty".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sorcom {

class Platform;

inline constexpr const char* kDiagnosticsFileName = "SORDIAGS.TXT";
inline constexpr int kDefaultTimeoutMs = 2000;

class Settings {
 public:
  Settings(Platform& platform, const std::string& ini_path)
      : platform_(platform), ini_path_(ini_path) {}

  // "Flags" / "Reboot".
  int ReadReboot();
  bool WriteRebootCleared();  // writes "0"; false when the write failed

  // The synth's own section.
  std::string ReadLastBankLoaded(std::string_view synth);
  bool WriteLastBankLoaded(std::string_view synth, std::string_view path);
  bool DeleteLastBankLoaded(std::string_view synth);
  int ReadMasterVolume(std::string_view synth);  // clamped to 0-127, default 127
  int ReadReverbPreset(std::string_view synth);
  int ReadChorusPreset(std::string_view synth);
  int ReadDaughterReverbPreset(std::string_view synth);
  int ReadDaughterChorusPreset(std::string_view synth);
  bool WriteReverbPreset(std::string_view synth, int preset);
  bool WriteChorusPreset(std::string_view synth, int preset);
  bool WriteDaughterReverbPreset(std::string_view synth, int preset);
  bool WriteDaughterChorusPreset(std::string_view synth, int preset);
  bool WriteDaughterFxPreset(std::string_view synth, int preset);
  int ReadQuickLoad(std::string_view synth);  // default 1
  // Default: the library's own directory and "rom.sbf".
  std::string ReadQuickLoadBank(std::string_view synth, std::string_view module_directory);
  // The "Quick Load Bank" entry as written; empty when there is none.
  std::string ReadQuickLoadBankEntry(std::string_view synth);

  // "Sorcom": the two delays; the synth's "Dirty" key (written only).
  int ReadPatchDelay();
  int ReadSampleDelay();
  bool WriteSorcomDirty(std::string_view synth, std::string_view value);
  // "Sorcom32": the synth's "Dirty" key as another program sets it.
  int ReadSorcom32Dirty(std::string_view synth);
  bool WriteSorcom32DirtyCleared(std::string_view synth);

  // "Timeouts": keyed by the product name of the synth's main output. Default 2000.
  int ReadTimeout(std::string_view output_name);
  // "Preferences" / "Diagnostics".
  int ReadDiagnostics();
  // "Ignore Drivers": keyed by an output device's product name; nonzero = skip.
  int ReadIgnoreDriver(std::string_view output_name);
  // "Defaults" / "SmpHdrAmpAdjust": the low 8 bits are used by the caller.
  int ReadSmpHdrAmpAdjust(bool sixteen_bit);

  // SORDIAGS.TXT in the Windows directory.
  void DeleteDiagnosticsFile();
  void WriteDiagnosticsEntry(std::string_view section, std::string_view key);

  static std::string DirtyKey(std::string_view synth);

 private:
  int ReadInt(std::string_view section, std::string_view key, int default_value);
  bool WriteInt(std::string_view section, std::string_view key, int value);
  bool Write(std::string_view section, std::string_view key, const char* value);

  Platform& platform_;
  const std::string& ini_path_;
};

}  // namespace sorcom
