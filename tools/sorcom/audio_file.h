// Audio files the library cannot take directly. The library reads RIFF WAVE files with
// 8- or 16-bit PCM; anything else libsndfile reads (24- and 32-bit and float WAV,
// WAVE_FORMAT_EXTENSIBLE, AIFF, FLAC, Ogg, ...) is converted into a 16-bit PCM WAV (an
// 8-bit source stays 8-bit) with the same rate and channels and the loop of its
// instrument chunk, stored in the state directory's audio/ under a name made from the
// source file's contents (written block by block, never held whole), so the same sound
// is converted and stored once and a bank that names it finds it later.
// A file neither can read fails with its reason: "not an audio file", or "truncated: N of
// M frames" for one that ends before its frames do; so do files the library would refuse
// for what they hold: "no sample data", and "N channels: only mono and stereo files load".
#pragma once

#include <cstdint>
#include <string>

namespace sorcom_tool {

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

// The path the library is to be given for `path`: `path` itself, made absolute, when the
// library can take it, else the converted file. Throws a Failure with the reason
// otherwise.
std::string UsableAudioFile(const std::string& path, const std::string& state_directory);

}  // namespace sorcom_tool
