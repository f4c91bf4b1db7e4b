// What one command does to the banks, the next command sees, even in a new process or a
// new service. After a command changed a synth bank, that bank is saved to
// synth-N.sbf in the state directory and named as the synth's "Quick Load Bank" in
// sorcom.ini, so the next quick load keeps its file links, aliases and description; a
// changed scratch bank is saved to scratch.sbf and opened again into an empty scratch
// bank of a new service. Saving resets the library's change state, so whether each bank
// holds unsaved changes is kept beside them in banks.ini and shown by `bank status`.
//
// The "Quick Load Bank" key is only written when it is unset or already names a file of
// this state directory: a quick-load bank the user chose is left alone. "Last Bank
// Loaded" stays what the user last opened or saved.
#pragma once

#include <cstdint>
#include <string>

namespace sorcom_tool {

class KeptBanks {
 public:
  // `fresh`: the kept banks are dropped (the synth starts empty).
  KeptBanks(std::string directory, bool fresh);

  // Before the synth bank of `synth` is read: its quick-load bank is the kept one when
  // there is one, else the default again (when the key named one of ours).
  void PrepareQuickLoad(int16_t synth) const;
  // Opens the kept scratch bank into the scratch bank when that is empty.
  void RestoreScratch() const;
  // After a command that changed (or saved) a bank: keep it and its dirty state.
  void KeepSynth(int16_t synth);
  void KeepScratch();

  // The library's dirty state, or the one kept from an earlier command.
  bool SynthDirty(int16_t synth) const;
  bool ScratchDirty() const;

  const std::string& directory() const { return directory_; }
  std::string SynthFile(int16_t synth) const;
  std::string ScratchFile() const;

 private:
  std::string StateIni() const;
  bool Ours(const std::string& path) const;

  std::string directory_;
};

}  // namespace sorcom_tool
