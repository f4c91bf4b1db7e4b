// See strings.h.
#include "resources/strings.h"

#include <map>

namespace sorcom {

namespace {

const std::map<unsigned, const char*>& Table() {
  static const std::map<unsigned, const char*> table = {
      {kTextWavFilter, "WAV Files (*.WAV)|*.WAV|All Files (*.*)|*.*|"},
      {kTextLoadWavFile, "Load WAV File"},
      {kTextIniFile, "sorcom.ini"},
      {kTextDirty, "Dirty"},
      {kTextSorcomSection, "Sorcom"},
      {kTextSorcom32Section, "Sorcom32"},
      {kTextQuickLoad, "Quick Load"},
      {kTextRomBank, "rom.sbf"},
      {kTextQuickLoadBank, "Quick Load Bank"},
      {kTextLastBankLoaded, "Last Bank Loaded"},
      {kTextPercentOpen, " ("},
      {kTextPercentClose, "%) "},
      {kTextCheckingRam, "Checking for available RAM..."},
      {kTextSendingHeadersAndKeymaps, "Sending sample headers and keymaps..."},
      {kTextSendingPatchData, "Sending patch data..."},
      {kTextMainSynthIn, "DMQ Pro Main Synth In"},
      {kTextMainSynthOut, "DMQ Pro Main Synth Out"},
      {kTextSeriesSynth, "DMQ Pro Series Synth"},
      {kTextWavetableSynth, "Sorvello Wavetable Synth"},
      {kTextDaughterSynthOut, "DMQ Pro Daughter Synth Out"},
      {kTextDaughterFxPreset, "Daughterboard FX Preset"},
      {kTextPatchDelay, "Patch Delay"},
      {kTextSampleDelay, "Sample Delay"},
      {kTextDefaultsSection, "Defaults"},
      {kTextSmpHdrAmpAdjust, "SmpHdrAmpAdjust"},
      {kTextSmpHdrAmpAdjust2, "SmpHdrAmpAdjust"},
      {kTextResetting, "Resetting %1..."},
      {kTextIgnoreDrivers, "Ignore Drivers"},
      {kTextPreferences, "Preferences"},
      {kTextMasterVolume, "Master Volume"},
      {kTextTimeouts, "Timeouts"},
      {kTextOutOpenNotEnabled,
       "The MIDI out port '%1' could not be opened! (It was not properly initialized.)"},
      {kTextOutOpenNoMemory,
       "The MIDI out port '%1' could not be opened! (A memory error occured.)"},
      {kTextOutOpenBadDevice,
       "The MIDI out port '%1' could not be opened! (The device ID is bad.)"},
      {kTextOutOpenAllocated,
       "The MIDI out port '%1' could not be opened! (It is already in use.)"},
      {kTextOutOpenUnknown, "The MIDI out port '%1' could not be opened! (The cause is unknown.)"},
      {kTextDriverOutdated,
       "The MIDI driver '%1' is outdated! (This version of Control Panel requires the latest "
       "driver.)"},
      {kTextGettingPrograms, "Getting programs from %1..."},
      {kTextGettingSamples, "Getting samples from %1..."},
      {kTextSendingSample, "Sending sample %1..."},
      {kTextReverbPreset, "Reverb Preset"},
      {kTextChorusPreset, "Chorus Preset"},
      {kTextGettingKeymaps, "Getting keymaps from %1..."},
      {kTextLoadingKeymaps, "Loading keymaps to %1..."},
      {kTextLoadingSamples, "Loading samples to %1..."},
      {kTextLoadingPrograms, "Loading programs to %1..."},
      {kTextDaughterReverbPreset, "Daughterboard Reverb Preset"},
      {kTextDaughterChorusPreset, "Daughterboard Chorus Preset"},
      {kTextMidiInOpenFailed, "MIDI In Open failed."},
      {kTextFileCancelled, "File operation cancelled."},
      {kTextFileUnexpectedError, "An unexpected error occurred while writing %1."},
      {kTextFileNotFound, "%1"},
      {kTextFileCannotFind, "Cannot find this file."},
      {kTextFileVerifyPath, "Please verify that the correct path and file name are given."},
      {kTextFileReadOnly, "Unable to write to %1, it is read-only or opened by someone else."},
      {kTextFileDiskFull, "Destination disk drive is full."},
      {kTextWavMissingPrompt,
       "The file %1 cannot be found. Please select a substitute .WAV file in the next dialog."},
      {kTextMidiUnavailable, "No MIDI devices are available: %1"},
      {kTextMidiMapNotice, "The MIDI port-name mapping names ports that are not there: %1"},
  };
  return table;
}

}  // namespace

std::string LoadString(unsigned id) {
  const auto& table = Table();
  auto it = table.find(id);
  // The end test must come first, since an id in a gap of the numbering, such as 126, has no entry
  // to read. No stored text is empty, so an empty result always means an unknown id.
  return it == table.end() ? std::string() : std::string(it->second);
}

// Works in one pass over the text and never rescans what it inserted, so a %1 inside the argument
// stays as it is: "Resetting %1..." with "A%1" gives "Resetting A%1...".
std::string FormatText(std::string_view text, std::string_view argument) {
  std::string out;
  // Enough for a text with at most one marker; with more, the string may grow as it is filled. For
  // "Resetting %1..." and "Synth" it reserves 15 + 5 = 20 characters, and the result takes 18.
  out.reserve(text.size() + argument.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound is tested before the next character is read, so a percent sign at the very end is
    // copied as plain text. Only the two characters %1 count as a marker: "%) " passes through
    // unchanged, and "%10" becomes the argument followed by 0.
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '1') {
      out.append(argument);
      // Skips the digit; the loop's own increment steps past the percent sign.
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace sorcom
