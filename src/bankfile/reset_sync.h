// Keeping a synth and its synth bank in step: the reset (the synth's RAM emptied, the
// default bank ROM.SBF of the library's directory read into the synth bank), the refresh
// of the synth bank from the synth (a quick load of the bank file named in sorcom.ini
// checked against the synth, or a full read), and the work of the four exports of reset
// and bank sync.
//
// The reset empties the RAM with the clear-memory message F0 07 21 01 0D F7, or, for a
// synth whose version word is below 0x0101 (which ignores that message), item by item:
// sample data and header of every number below the sample-header limit, then every keymap
// and every program, with progress at 0, limit, limit + 512 and limit + 1024.
//
// A library directory that cannot be found is a missing default bank: the synth bank is
// emptied and its file path left empty; no file at the root is read. A bank file opened
// into a synth is read and checked before the reset: a missing or damaged file leaves the
// synth and its synth bank untouched.
#pragma once

#include <cstdint>
#include <string>

namespace sorcom {

class CSorcomApp;
class CSynth;

// The default bank's path: the library's directory + "ROM.SBF"; empty when the directory
// is unknown.
std::string DefaultBankPath(CSorcomApp& app);

int16_t ResetSynth(CSynth& synth);        // 1
int16_t RefreshSynthBank(CSynth& synth);  // 1

// The exports' work, after the index check (the caller passes a valid synth).
void ResetSynthExport(CSynth& synth);
int16_t OpenBankFileIntoSynth(CSynth& synth, const char* file_name);
void GetAllDatabaseInfo(CSynth& synth);
int16_t SyncSynthBankData(CSynth& synth);

}  // namespace sorcom
