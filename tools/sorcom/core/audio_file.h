// Audio files the library cannot take directly. The library reads RIFF WAVE files with
// 8- or 16-bit PCM; anything else libsndfile reads (24- and 32-bit and float WAV,
// WAVE_FORMAT_EXTENSIBLE, AIFF, FLAC, Ogg, ...) is converted into a 16-bit PCM WAV (an
// 8-bit source stays 8-bit) with the same rate and channels and the loop of its
// instrument chunk. Converted files live in the state directory's audio store,
// audio/<folder>/<name>.wav: the folder is named after the source's bytes (read block by
// block, never held whole), so the same sound is converted and stored once and a bank that
// names it finds it later; the file keeps the source's base name as far as a record
// allows (readable_name.h), since the library names the program after it.
// A file neither can read fails with its reason: "not an audio file", or "truncated: N of
// M frames" for one that ends before its frames do; so do files the library would refuse
// for what they hold: "no sample data", and "N channels: only mono and stereo files load".
#pragma once

#include <cstdint>
#include <string>

namespace sorcom_tool::core {

// What the first bytes of a file say about it as a RIFF WAVE file.
struct WaveFacts {
  bool wave = false;  // RIFF WAVE with a fmt chunk
  unsigned format_tag = 0;
  unsigned channels = 0;
  unsigned bits = 0;
  unsigned block_align = 0;
  uint64_t data_claimed = 0;  // the data chunk's own length
  uint64_t data_present = 0;  // the bytes of it the file holds
  bool has_data = false;
};
WaveFacts ReadWaveFacts(const std::string& path);

// The path the library is to be given for the user's own file `path`: `path` itself,
// made absolute, when the library can take it, else the converted file. Throws a Failure
// with the reason otherwise.
std::string UsableAudioFile(const std::string& path, const std::string& state_directory);

// The same for a file that is not the user's to keep (an upload, removed when its
// operation ends): the library is always given a file of the store, so the banks that
// name it find it later. A WAV file the library takes is moved into the store (it is on
// the state directory's file system); one already there with the same bytes is used as
// it is. Throws a Failure as UsableAudioFile does.
std::string StoredAudioFile(const std::string& path, const std::string& state_directory);

}  // namespace sorcom_tool::core
