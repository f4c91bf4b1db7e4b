// Values shared by the whole library instance, kept beside the application object:
// the sample-header limit, the two delay settings and the last progress percentage.
// Each CSorcomApp owns one; banks and synths hold a pointer to their instance's values.
#pragma once

#include <cstdint>

namespace sorcom {

inline constexpr uint16_t kSampleHeaderLimitAtLoad = 512;
inline constexpr uint16_t kSampleHeaderLimitRaised = 1024;

struct LibraryValues {
  uint16_t sample_header_limit = kSampleHeaderLimitAtLoad;  // raised to 1024, never lowered
  int16_t patch_delay = 0;                                  // ms: "Patch Delay"
  int16_t sample_delay = 0;                                 // ms: "Sample Delay"
  int16_t last_progress = -1;  // last percentage handled by NotifyProgress

  void RaiseSampleHeaderLimit() { sample_header_limit = kSampleHeaderLimitRaised; }
};

}  // namespace sorcom
