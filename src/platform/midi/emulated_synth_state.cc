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

}  // namespace sorcom
