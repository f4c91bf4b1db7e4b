// Changing banks over the C interface: items deleted, inserted and copied between the
// banks, programs transferred with everything they play, whole banks copied, opened from
// and saved to bank files, the synth reset and read again, the SYX export, and audio
// files loaded as programs or drum sounds. Each throws a Failure (failure.h) with the
// library's own words when the library refuses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bank_ref.h"
#include "bytes.h"

namespace sorcom_tool::core {

// Deletes the items in order; a number without an item fails ("no program 5 in the synth
// bank") and leaves the later ones.
void DeleteItems(Kind kind, const BankRef& bank, const std::vector<int>& numbers);
// Inserts a record into `slot`.
void InsertRecord(Kind kind, const BankRef& bank, const Bytes& record, int slot);
// The record of `number` in `from` into `slot` of the other bank `to`.
void CopyItem(Kind kind, const BankRef& from, const BankRef& to, int number, int slot);
// Program `number` with its keymaps, sample headers, samples and aliases, between the
// synth bank of `synth` and the scratch bank, as program `as` at the destination.
void TransferProgram(int16_t synth, bool to_scratch, int number, int as);
// The whole synth bank into the scratch bank, or the scratch bank into the synth (which
// is reset first).
void CopyBank(int16_t synth, bool to_scratch);
void OpenBankFile(const BankRef& bank, const std::string& path);
void SaveBankFile(const BankRef& bank, const std::string& path);
void ExportSyx(int16_t synth, const std::string& path);
void ResetSynth(int16_t synth);
void ReadSynthBankAgain(int16_t synth);
void ClearScratchBank();
void DeleteSampleData(const BankRef& bank, int number);

// What to make of an audio file: a program (0-127) or the sound of a drum note (27-87).
struct LoadTarget {
  bool drum = false;
  int number = 0;  // the program or the drum note
  int root_key = 60;
  bool loop = false;
};
struct LoadResult {
  std::vector<int> sample_headers;  // one, two for a stereo program or a drum note that
                                    // fills a second header (34 and 87)
  std::vector<int> keymaps;         // a program's
};
// Loads `usable` (a WAV file the library takes: see audio_file.h) into the synth bank.
// `what` names the file in a failure.
LoadResult LoadSampleFile(int16_t synth, const std::string& usable, const LoadTarget& target,
                          const std::string& what);

}  // namespace sorcom_tool::core
