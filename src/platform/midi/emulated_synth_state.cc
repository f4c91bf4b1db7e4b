// See emulated_synth_state.h.
#include "platform/midi/emulated_synth_state.h"

#include <memory>

#include "emulator/synth.h"
#include "platform/files/replace_file.h"

namespace sorcom {

bool SaveEmulatedSynthState(const sorcom_emu::Synth& synth, FileSystem& files,
                            const std::string& path) {
  FileError error = FileError::kNone;
  std::unique_ptr<ReplacingFile> out = ReplacingFile::Begin(files, path, &error);
  if (!out) return false;
  ByteFile& file = out->file();
  const bool written =
      synth.SaveState([&](const uint8_t* data, size_t n) { return file.Write(data, n, &error); });
  return written && out->Commit(&error);
}

std::optional<std::vector<uint8_t>> SnapshotEmulatedSynthState(const sorcom_emu::Synth& synth) {
  std::vector<uint8_t> bytes;
  const bool taken = synth.SaveState([&](const uint8_t* data, size_t n) {
    bytes.insert(bytes.end(), data, data + n);
    return true;
  });
  if (!taken) return std::nullopt;
  return bytes;
}

uint64_t EmulatedSynthSerial(const sorcom_emu::Synth& synth) { return synth.serial(); }

bool LoadEmulatedSynthState(sorcom_emu::Synth& synth, const std::string& path) {
  return synth.LoadState(path);
}

void ClearEmulatedSynthMemory(sorcom_emu::Synth& synth) { synth.ClearMemory(); }

bool WriteEmulatedSynthState(FileSystem& files, const std::string& path,
                             const std::vector<uint8_t>& bytes) {
  FileError error = FileError::kNone;
  return ReplaceFileContents(files, path, bytes.data(), bytes.size(), &error);
}

}  // namespace sorcom
