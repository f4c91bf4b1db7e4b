// The library's result codes, for the subsystems that produce them. The C interface
// publishes the same values as SORCOM_OK / SORCOM_ERR_... (src/api checks that the two
// agree).
#pragma once

#include <cstdint>

namespace sorcom {

enum ResultCode : int16_t {
  kResultOk = 0,
  kResultNoFreeNumber = 5,
  kResultNoSampleRecord = 6,
  kResultDownloadFailed = 8,
  kResultSampleHeaderSend = 9,
  kResultNoFreeKeymap = 10,
  kResultKeymapSend = 12,
  kResultProgramSend = 13,
  kResultBankWrite = 112,
  kResultBadSynth = 114,
  kResultBadScratchBank = 115,
  kResultBankMissing = 116,
  kResultNotBankFile = 117,
  kResultBankRecord = 118,
  kResultNoProgram = 134,
  kResultNullBuffer = 135,
  kResultNoKeymap = 136,
  kResultNoSampleHeader = 137,
  kResultNotAccepted = 138,
  kResultNoPatchMemory = 139,
  kResultSampleDownloads = 140,
};

}  // namespace sorcom
