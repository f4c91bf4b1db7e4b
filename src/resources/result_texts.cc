// The result-code texts: one line each, the meaning the code has wherever it is returned.
// Every code of the library's vocabulary has exactly one text (checked when compiling).
#include "resources/result_texts.h"

#include <array>

#include "base/result_codes.h"

namespace sorcom {
namespace {

struct Entry {
  ResultCode code;
  const char* text;
};

constexpr std::array<Entry, kAllResultCodes.size()> kTexts{{
    {kResultOk, "success"},
    {kResultNoFreeNumber, "no unused sample-header or keymap number could be found"},
    {kResultNoSampleRecord, "no downloaded sample under that number"},
    {kResultDownloadFailed, "the sample data could not be downloaded"},
    {kResultSampleHeaderSend, "a sample-header record could not be sent"},
    {kResultNoFreeKeymap, "no unused keymap number in the synth"},
    {kResultKeymapSend, "a keymap could not be sent"},
    {kResultProgramSend, "a program could not be sent or stored"},
    {kResultBankWrite, "the bank file could not be written"},
    {kResultBadSynth, "synth index out of range"},
    {kResultBadScratchBank, "scratch bank index out of range"},
    {kResultBankMissing, "the bank file does not exist"},
    {kResultNotBankFile, "the file is not a bank file"},
    {kResultBankRecord, "a record of the bank file could not be read"},
    {kResultNoProgram, "the synth bank holds no program under that number"},
    {kResultNullBuffer, "the caller's buffer pointer is null"},
    {kResultNoKeymap, "the synth bank holds no keymap under that number"},
    {kResultNoSampleHeader, "the synth bank holds no sample header under that number"},
    {kResultNotAccepted, "the synth did not accept the item that was sent"},
    {kResultNoPatchMemory, "the synth has not enough free patch memory for the item"},
    {kResultSampleDownloads, "completed, but at least one sample download failed"},
}};

constexpr bool EveryCodeHasOneText() {
  for (const PublishedCode& published : kAllResultCodes) {
    int found = 0;
    for (const Entry& e : kTexts) {
      if (e.code == published.code && e.text != nullptr && e.text[0] != '\0') ++found;
    }
    if (found != 1) return false;
  }
  return true;
}
static_assert(EveryCodeHasOneText(), "every result code needs exactly one text");

}  // namespace

const char* ResultText(int code) {
  for (const Entry& e : kTexts) {
    if (static_cast<int>(e.code) == code) return e.text;
  }
  return nullptr;
}

}  // namespace sorcom
