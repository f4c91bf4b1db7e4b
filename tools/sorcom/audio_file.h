// Audio files the library cannot take directly. The library reads RIFF WAVE files with
// 8- or 16-bit PCM; anything else libsndfile reads (24- and 32-bit and float WAV,
// WAVE_FORMAT_EXTENSIBLE, AIFF, FLAC, Ogg, ...) is converted into a 16-bit PCM WAV (an
// 8-bit source stays 8-bit) with the same rate and channels and the loop of its
// instrument chunk, stored in the state directory's audio/ under a name made from its
// contents, so the same sound is stored once and a bank that names it finds it later.
// A file neither can read fails with its reason: "not an audio file", or "truncated: N of
// M frames" for one that ends before its frames do.
#pragma once

#include <string>

namespace sorcom_tool {

// The path the library is to be given for `path`: `path` itself, made absolute, when the
// library can take it, else the converted file. Throws a Failure with the reason
// otherwise.
std::string UsableAudioFile(const std::string& path, const std::string& state_directory);

}  // namespace sorcom_tool
