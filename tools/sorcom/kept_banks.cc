// Saving, restoring and naming the banks kept in the state directory.
#include "kept_banks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/files/paths.h"
#include "platform/files/profile.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool {
namespace {

constexpr int16_t kScratchBank = 0;
constexpr const char* kScratchSection = "Scratch Bank";
constexpr const char* kDirtyKey = "Dirty";

std::string IniPath() { return sorcom::JoinPath(sorcom::WindowsDirectory(), "sorcom.ini"); }

std::string SynthName(int16_t synth) {
  char name[32] = {};
  SORCOMGETSYNTHNAME(synth, name);
  return std::string(name, strnlen(name, sizeof name));
}

std::string CurrentBankName(int16_t synth) {
  char bank[512] = {};
  SORCOMGETCURRENTBANKNAME(synth, bank, sizeof bank);
  return std::string(bank, strnlen(bank, sizeof bank));
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string SynthSection(int16_t synth) { return "Synth " + std::to_string(synth); }

}  // namespace

KeptBanks::KeptBanks(std::string directory, bool fresh) : directory_(std::move(directory)) {
  std::error_code ec;
  std::filesystem::create_directories(directory_, ec);
  if (!fresh) return;
  for (int16_t synth = 0; synth < 4; ++synth) unlink(SynthFile(synth).c_str());
  unlink(ScratchFile().c_str());
  unlink(StateIni().c_str());
}

std::string KeptBanks::SynthFile(int16_t synth) const {
  return sorcom::JoinPath(directory_, "synth-" + std::to_string(synth) + ".sbf");
}

std::string KeptBanks::ScratchFile() const { return sorcom::JoinPath(directory_, "scratch.sbf"); }

std::string KeptBanks::StateIni() const { return sorcom::JoinPath(directory_, "banks.ini"); }

bool KeptBanks::Ours(const std::string& path) const {
  const std::string prefix = sorcom::JoinPath(directory_, "");
  return path.compare(0, prefix.size(), prefix) == 0;
}

void KeptBanks::PrepareQuickLoad(int16_t synth) const {
  const std::string section = SynthName(synth);
  if (section.empty()) return;
  const std::string ini = IniPath();
  const std::string current = sorcom::ProfileGetString(ini, section, "Quick Load Bank", "");
  if (!current.empty() && !Ours(current)) return;
  const std::string kept = SynthFile(synth);
  if (Exists(kept)) {
    if (current != kept) sorcom::ProfileWriteString(ini, section, "Quick Load Bank", kept.c_str());
  } else if (!current.empty()) {
    sorcom::ProfileWriteString(ini, section, "Quick Load Bank", nullptr);
  }
}

void KeptBanks::RestoreScratch() const {
  if (SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(kScratchBank) != 0 ||
      SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK(kScratchBank) != 0 ||
      SORCOMGETNUMBEROFSAMPLESINSCRATCHBANK(kScratchBank) != 0) {
    return;
  }
  const std::string kept = ScratchFile();
  if (!Exists(kept)) return;
  if (SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK(kScratchBank, kept.c_str()) != SORCOM_OK) {
    SORCOMRESETSCRATCHBANK(kScratchBank);
  }
}

void KeptBanks::KeepSynth(int16_t synth) {
  const bool dirty = SORCOMISSYNTHBANKDIRTY(synth) != 0;
  const std::string last = CurrentBankName(synth);
  const std::string kept = SynthFile(synth);
  const bool saved = SORCOMSAVESYNTHBANKTOSORVELLOBANKFILE(synth, kept.c_str(), 0) == SORCOM_OK;
  // The save names the kept file as the bank last loaded; the user's bank stays named.
  const std::string section = SynthName(synth);
  if (!section.empty()) {
    sorcom::ProfileWriteString(IniPath(), section, "Last Bank Loaded",
                               last.empty() ? nullptr : last.c_str());
  }
  if (saved) PrepareQuickLoad(synth);
  sorcom::ProfileWriteString(StateIni(), SynthSection(synth), kDirtyKey, dirty ? "1" : "0");
}

void KeptBanks::KeepScratch() {
  const bool dirty = SORCOMISSCRATCHBANKDIRTY(kScratchBank) != 0;
  const std::string kept = ScratchFile();
  const bool empty = SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(kScratchBank) == 0 &&
                     SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK(kScratchBank) == 0 &&
                     SORCOMGETNUMBEROFSAMPLESINSCRATCHBANK(kScratchBank) == 0;
  if (empty) {
    unlink(kept.c_str());
  } else {
    SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(kScratchBank, kept.c_str(), 0);
  }
  sorcom::ProfileWriteString(StateIni(), kScratchSection, kDirtyKey, dirty ? "1" : "0");
}

bool KeptBanks::SynthDirty(int16_t synth) const {
  return SORCOMISSYNTHBANKDIRTY(synth) != 0 ||
         sorcom::ProfileGetInt(StateIni(), SynthSection(synth), kDirtyKey, 0) != 0;
}

bool KeptBanks::ScratchDirty() const {
  return SORCOMISSCRATCHBANKDIRTY(kScratchBank) != 0 ||
         sorcom::ProfileGetInt(StateIni(), kScratchSection, kDirtyKey, 0) != 0;
}

}  // namespace sorcom_tool
