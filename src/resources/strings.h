// The string table: every text the library shows, sends or uses as a name, by its id.
// LoadString(id) gives the text, or the empty string for an unknown id.
// FormatText replaces every %1 of a text by an argument (the one-argument formatter).
#pragma once

#include <string>
#include <string_view>

namespace sorcom {

enum TextId : unsigned {
  kTextWavFilter = 110,
  kTextLoadWavFile = 111,
  kTextIniFile = 112,
  kTextDirty = 113,
  kTextSorcomSection = 114,
  kTextSorcom32Section = 115,
  kTextQuickLoad = 116,
  kTextRomBank = 117,
  kTextQuickLoadBank = 118,
  kTextLastBankLoaded = 119,
  kTextPercentOpen = 120,
  kTextPercentClose = 121,
  kTextCheckingRam = 122,
  kTextSendingHeadersAndKeymaps = 123,
  kTextSendingPatchData = 124,
  kTextMainSynthIn = 125,
  kTextMainSynthOut = 128,
  kTextSeriesSynth = 129,
  kTextWavetableSynth = 130,
  kTextDaughterSynthOut = 131,
  kTextDaughterFxPreset = 132,
  kTextPatchDelay = 133,
  kTextSampleDelay = 134,
  kTextDefaultsSection = 135,
  kTextSmpHdrAmpAdjust = 136,
  kTextSmpHdrAmpAdjust2 = 137,
  kTextResetting = 341,
  kTextIgnoreDrivers = 648,
  kTextPreferences = 650,
  kTextMasterVolume = 659,
  kTextTimeouts = 663,
  kTextOutOpenNotEnabled = 674,
  kTextOutOpenNoMemory = 677,
  kTextOutOpenBadDevice = 678,
  kTextOutOpenAllocated = 679,
  kTextOutOpenUnknown = 682,
  kTextDriverOutdated = 683,
  kTextGettingPrograms = 824,
  kTextGettingSamples = 827,
  kTextSendingSample = 835,
  kTextReverbPreset = 868,
  kTextChorusPreset = 869,
  kTextGettingKeymaps = 870,
  kTextLoadingKeymaps = 871,
  kTextLoadingSamples = 872,
  kTextLoadingPrograms = 873,
  kTextDaughterReverbPreset = 874,
  kTextDaughterChorusPreset = 875,

  // Texts that are shown but have no id of their own in the original table: ours.
  kTextMidiInOpenFailed = 2000,
  kTextFileCancelled = 2001,
  kTextFileUnexpectedError = 2002,
  kTextFileNotFound = 2003,
  kTextFileCannotFind = 2004,
  kTextFileVerifyPath = 2005,
  kTextFileReadOnly = 2006,
  kTextFileDiskFull = 2007,
  kTextWavMissingPrompt = 2008,
  // The MIDI layer could not reach its MIDI system (%1 says why).
  kTextMidiUnavailable = 2100,
  // The port-name mapping names ports the MIDI system does not have (%1 names them).
  kTextMidiMapNotice = 2101,
};

std::string LoadString(unsigned id);
std::string FormatText(std::string_view text, std::string_view argument);

}  // namespace sorcom
