// See download_failure.h.
#include "download_failure.h"

#include "audio_file.h"
#include "failure.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool::core {

std::optional<std::string> SampleMemoryShortage(int16_t synth, const std::string& usable) {
  const WaveFacts facts = ReadWaveFacts(usable);
  if (!facts.wave || !facts.has_data) return std::nullopt;
  uint32_t free_patch = 0, free_sample = 0;
  SORCOMREPORTFREEMEMORY(synth, &free_patch, &free_sample);
  // Each channel goes into a sample of its own, and the synth takes one only while more
  // than its bytes are free: the whole data must be below what is free.
  if (facts.data_present < free_sample) return std::nullopt;
  return "not enough free sample memory: the sample data need " +
         std::to_string(facts.data_present) + " bytes, " + std::to_string(free_sample) +
         " are free";
}

void CheckDownloadResult(int result, int16_t synth, const std::string& shown,
                         const std::string& usable) {
  if (result == SORCOM_ERR_DOWNLOAD_FAILED) {
    if (const std::optional<std::string> shortage = SampleMemoryShortage(synth, usable)) {
      throw Failure(shown + ": " + *shortage, ExitStatusOfResult(result), result);
    }
  }
  CheckResult(result, shown);
}

}  // namespace sorcom_tool::core
