// Saving an emulated synth's state file: the synth hands over the file's bytes, the file
// layer puts them in place of the file as it does for every file the library writes
// (ReplacingFile), so the state file gets the same safe replacement and the same faults.
#pragma once

#include <string>

#include "platform/files/file_system.h"

namespace sorcom_emu {
class Synth;
}

namespace sorcom {

// True when `path` now holds the synth's whole state; on failure the old file is left
// as it was (or, written in place in a closed directory, as far as it was written).
bool SaveEmulatedSynthState(const sorcom_emu::Synth& synth, FileSystem& files,
                            const std::string& path);

}  // namespace sorcom
