// Saving an emulated synth's state file: the synth hands over the file's bytes, the file
// layer puts them in place of the file as it does for every file the library writes
// (ReplacingFile), so the state file gets the same safe replacement and the same faults.
// Whoever keeps a state file between changes takes the bytes first (a snapshot), so that
// it writes only what differs from the last file it wrote.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/file_system.h"

namespace sorcom_emu {
class Synth;
}

namespace sorcom {

// True when `path` now holds the synth's whole state; on failure the old file is left
// as it was (or, written in place in a closed directory, as far as it was written).
bool SaveEmulatedSynthState(const sorcom_emu::Synth& synth, FileSystem& files,
                            const std::string& path);

// The whole state file's bytes as the synth stands now; nullopt when the synth cannot
// hand them over.
std::optional<std::vector<uint8_t>> SnapshotEmulatedSynthState(const sorcom_emu::Synth& synth);

// The synth's number in the process (which synth a keeper's file belongs to), its load
// of a state file (false, the synth as it was, for a file that does not load whole) and
// the emptying of its RAM.
uint64_t EmulatedSynthSerial(const sorcom_emu::Synth& synth);
bool LoadEmulatedSynthState(sorcom_emu::Synth& synth, const std::string& path);
void ClearEmulatedSynthMemory(sorcom_emu::Synth& synth);

// Puts `bytes` in place of `path` as SaveEmulatedSynthState does.
bool WriteEmulatedSynthState(FileSystem& files, const std::string& path,
                             const std::vector<uint8_t>& bytes);

}  // namespace sorcom
