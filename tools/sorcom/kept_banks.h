// Where the banks of the tool's state are kept: the library keeps each synth bank as
// synth-N.sbf, the scratch bank as scratch.sbf and their unsaved-changes marks in
// banks.ini in the state directory, after every call that changed one, and brings them
// back into a new service (or a new process), so what one command does to a bank the
// next one sees. The tool writes none of them; it keeps its own files there too (the
// audio files it converted, the panel's uploads).
#pragma once

#include <cstdint>
#include <string>

namespace sorcom_tool {

class KeptBanks {
 public:
  explicit KeptBanks(std::string directory);

  // Whether the bank holds changes not saved to its bank file: the library's own mark,
  // which it keeps with the bank.
  bool SynthDirty(int16_t synth) const;
  bool ScratchDirty() const;

  const std::string& directory() const { return directory_; }
  std::string ScratchFile() const;

 private:
  std::string directory_;
};

}  // namespace sorcom_tool
