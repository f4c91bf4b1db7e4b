// Why a download of a WAV file into the synth failed, told in the words of the file and
// the synth: a download the library answers with SORCOM_ERR_DOWNLOAD_FAILED for a file
// whose sample data do not fit the synth's free sample memory fails with "not enough free
// sample memory: the sample data need N bytes, M are free".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sorcom_tool::core {

// The shortage of free sample memory for the sample data of `usable` (the file the
// library was given) in synth `synth`, as a sentence; nothing when they fit.
std::optional<std::string> SampleMemoryShortage(int16_t synth, const std::string& usable);

// As CheckResult (failure.h) for the result of a download of `shown` (the file as the user
// named it; `usable` the file the library was given), telling the memory shortage where
// there is one.
void CheckDownloadResult(int result, int16_t synth, const std::string& shown,
                         const std::string& usable);

}  // namespace sorcom_tool::core
