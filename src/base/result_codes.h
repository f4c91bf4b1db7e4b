// The library's one vocabulary of results. Each name is defined from the C interface's
// code (SORCOM_OK / SORCOM_ERR_..., and the download pre-check's SORCOM_REASON_...), so
// the subsystems and the C interface cannot disagree; every layer below the exports
// spells a result only through these names. kAllResultCodes lists every code once: the
// checks below hold each to the number the interface publishes (they are part of its
// binary interface) and keep them distinct, and the text table must cover every one.
#pragma once

#include <array>
#include <cstdint>

#include "sorcom/sorcom.h"

namespace sorcom {

enum ResultCode : int16_t {
  kResultOk = SORCOM_OK,
  kResultNoFreeNumber = SORCOM_ERR_NO_FREE_NUMBER,
  kResultNoSampleRecord = SORCOM_ERR_NO_SAMPLE_RECORD,
  kResultDownloadFailed = SORCOM_ERR_DOWNLOAD_FAILED,
  kResultSampleHeaderSend = SORCOM_ERR_SAMPLE_HEADER_SEND,
  kResultNoFreeKeymap = SORCOM_ERR_NO_FREE_KEYMAP,
  kResultKeymapSend = SORCOM_ERR_KEYMAP_SEND,
  kResultProgramSend = SORCOM_ERR_PROGRAM_SEND,
  kResultBankWrite = SORCOM_ERR_BANK_WRITE,
  kResultBadSynth = SORCOM_ERR_BAD_SYNTH,
  kResultBadScratchBank = SORCOM_ERR_BAD_SCRATCH_BANK,
  kResultBankMissing = SORCOM_ERR_BANK_MISSING,
  kResultNotBankFile = SORCOM_ERR_NOT_BANK_FILE,
  kResultBankRecord = SORCOM_ERR_BANK_RECORD,
  kResultNoProgram = SORCOM_ERR_NO_PROGRAM,
  kResultNullBuffer = SORCOM_ERR_NULL_BUFFER,
  kResultNoKeymap = SORCOM_ERR_NO_KEYMAP,
  kResultNoSampleHeader = SORCOM_ERR_NO_SAMPLE_HEADER,
  kResultNotAccepted = SORCOM_ERR_NOT_ACCEPTED,
  kResultNoPatchMemory = SORCOM_ERR_NO_PATCH_MEMORY,
  kResultSampleDownloads = SORCOM_ERR_SAMPLE_DOWNLOADS,
};

// Every result code with the number the C interface publishes for it.
struct PublishedCode {
  ResultCode code;
  int number;
};
inline constexpr std::array<PublishedCode, 21> kAllResultCodes{{
    {kResultOk, 0},
    {kResultNoFreeNumber, 5},
    {kResultNoSampleRecord, 6},
    {kResultDownloadFailed, 8},
    {kResultSampleHeaderSend, 9},
    {kResultNoFreeKeymap, 10},
    {kResultKeymapSend, 12},
    {kResultProgramSend, 13},
    {kResultBankWrite, 112},
    {kResultBadSynth, 114},
    {kResultBadScratchBank, 115},
    {kResultBankMissing, 116},
    {kResultNotBankFile, 117},
    {kResultBankRecord, 118},
    {kResultNoProgram, 134},
    {kResultNullBuffer, 135},
    {kResultNoKeymap, 136},
    {kResultNoSampleHeader, 137},
    {kResultNotAccepted, 138},
    {kResultNoPatchMemory, 139},
    {kResultSampleDownloads, 140},
}};

// Reasons of the download pre-check (not result codes: its answer is 0 or 1).
enum DownloadReason : int16_t {
  kDownloadable = SORCOM_REASON_DOWNLOADABLE,
  kReasonNoMemory = SORCOM_REASON_NO_MEMORY,
  kReasonNotPcm = SORCOM_REASON_NOT_PCM,
  kReasonNotWave = SORCOM_REASON_NOT_WAVE,
  kReasonBadBits = SORCOM_REASON_BAD_BITS,
};

namespace result_codes_check {

constexpr bool AllPublishedAndDistinct() {
  for (size_t i = 0; i < kAllResultCodes.size(); ++i) {
    if (static_cast<int>(kAllResultCodes[i].code) != kAllResultCodes[i].number) return false;
    for (size_t j = 0; j < i; ++j) {
      if (kAllResultCodes[j].code == kAllResultCodes[i].code) return false;
    }
  }
  return true;
}
static_assert(AllPublishedAndDistinct(),
              "a result code differs from the number the C interface publishes, or repeats");
static_assert(kDownloadable == 0 && kReasonNoMemory == 2 && kReasonNotPcm == 3 &&
                  kReasonNotWave == 6 && kReasonBadBits == 7,
              "a download reason differs from the number the C interface publishes");

}  // namespace result_codes_check
}  // namespace sorcom
