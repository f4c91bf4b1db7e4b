// See kept_banks_store.h.
#include "service/kept_banks_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bank/bank.h"
#include "bankfile/bank_file.h"
#include "bankfile/bank_from_synth.h"
#include "frame/app.h"
#include "platform/files/paths.h"
#include "platform/files/profile.h"
#include "platform/files/replace_file.h"
#include "service/bank_fingerprint.h"
#include "service/private_files.h"
#include "synth/synth.h"

namespace sorcom::service {

struct KeptBankStore::Pending::Entry {
  int index = -1;  // a synth, or -1 for the scratch bank
  std::unique_ptr<CBank> bank;
  Marks marks;
  Seen seen;
};
KeptBankStore::Pending::Pending() = default;
KeptBankStore::Pending::~Pending() = default;

namespace {

constexpr const char* kScratchSection = "Scratch Bank";

std::string SynthSection(int index) { return "Synth " + std::to_string(index); }

bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool HasLineBreak(const std::string& text) {
  return text.find_first_of("\r\n") != std::string::npos;
}

std::string Hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, v);
  return text;
}

}  // namespace

KeptBankStore::KeptBankStore(std::string directory) : directory_(std::move(directory)) {
  ReadMarks();
}

KeptBankStore::~KeptBankStore() = default;

std::string KeptBankStore::SynthFile(int index) const {
  return JoinPath(directory_, "synth-" + std::to_string(index) + ".sbf");
}
std::string KeptBankStore::ScratchFile() const { return JoinPath(directory_, "scratch.sbf"); }
std::string KeptBankStore::MarksFile() const { return JoinPath(directory_, "banks.ini"); }

void KeptBankStore::ReadMarks() {
  const std::string ini = MarksFile();
  const auto read = [&](const std::string& section, Marks& m) {
    const std::string kept = ProfileGetString(ini, section, "Kept", "");
    const std::string dirty = ProfileGetString(ini, section, "Dirty", "");
    m = Marks{};
    if (!kept.empty()) {
      m.present = true;
      m.kept = std::strtoull(kept.c_str(), nullptr, 16);
      m.name = ProfileGetString(ini, section, "Name", "");
      m.file = ProfileGetString(ini, section, "File", "");
      m.changes = static_cast<int16_t>(ProfileGetInt(ini, section, "Changes", 0));
      m.memory = std::strtoull(ProfileGetString(ini, section, "Memory", "0").c_str(), nullptr, 16);
    } else if (!dirty.empty()) {
      // Written by an earlier version of the tool: only whether the bank was dirty.
      m.present = true;
      m.changes = std::atoi(dirty.c_str()) != 0 ? 1 : 0;
      m.kept = 0;
      m.name = "";
    }
  };
  for (int i = 0; i < kSynths; ++i) read(SynthSection(i), synth_marks_[i]);
  read(kScratchSection, scratch_marks_);
}

bool KeptBankStore::ReadKept(const std::string& path, const Marks& marks, CBank& bank,
                             Marks& restored) const {
  if (ReadBankFile(path.c_str(), bank) != kResultOk) {
    bank.Clear();
    return false;
  }
  restored = marks;
  const uint64_t content = BankFingerprint(bank);
  // A kept file its marks do not describe was written after them (the keys never came):
  // it holds changes that were never saved.
  const bool described = marks.present && (marks.kept == content || marks.kept == 0);
  if (!described && restored.changes < 1) restored.changes = 1;
  restored.kept = content;
  return true;
}

void KeptBankStore::RestoreScratch(CSorcomApp& app) {
  CBank* scratch = app.ScratchBank(0);
  if (scratch == nullptr) return;
  const std::string path = ScratchFile();
  if (IsFile(path)) {
    Marks restored;
    if (ReadKept(path, scratch_marks_, *scratch, restored)) {
      scratch->m_strFilePath = restored.file;
      scratch->m_nChanges = restored.changes;
      scratch_marks_ = restored;
      scratch_marks_.present = true;
    }
  }
  scratch_seen_ = {true, BankFingerprint(*scratch), scratch->m_nChanges, scratch->m_strFilePath, "",
                   0};
}

void KeptBankStore::RevertScratch(CSorcomApp& app) {
  CBank* scratch = app.ScratchBank(0);
  if (scratch == nullptr) return;
  Marks restored;
  if (IsFile(ScratchFile()) && ReadKept(ScratchFile(), scratch_marks_, *scratch, restored)) {
    scratch->m_strFilePath = restored.file;
    scratch->m_nChanges = restored.changes;
  } else if (scratch_seen_.set) {
    // Nothing kept yet: the bank was empty when it was last seen.
    scratch->Clear();
    scratch->m_strFilePath = scratch_seen_.file;
    scratch->m_nChanges = scratch_seen_.changes;
  }
}

bool KeptBankStore::RestoreSynths(CSorcomApp& app,
                                  const std::function<bool(int, uint64_t)>& unchanged) {
  if (app.m_bBusy) return false;
  for (int16_t i = 0; i < app.m_nSynths && i < kSynths; ++i) {
    CSynth* synth = app.Synth(i);
    if (synth == nullptr) continue;
    const std::string path = SynthFile(i);
    const Marks& marks = synth_marks_[i];
    // A kept bank belongs to the synth it was kept from.
    if (!IsFile(path) || (!marks.name.empty() && marks.name != synth->name())) continue;
    BusyScope busy(app, BusyScope::kNoWait);
    Marks restored;
    if (!ReadKept(path, marks, synth->m_bank, restored)) continue;
    // Marks that describe their kept file and a memory loaded from the file kept with it:
    // the synth holds what the bank says.
    const bool described = marks.present && marks.kept == restored.kept;
    if (!(described && marks.memory != 0 && unchanged(i, marks.memory))) {
      SyncBankWithSynth(app, i);
      // The check yields: the synth may be gone now.
      synth = app.Synth(i);
      if (synth == nullptr) continue;
    }
    synth->m_bank.m_strFilePath = restored.file;
    synth->m_nSynthChanges = restored.changes;
    synth_marks_[i] = restored;
    synth_marks_[i].present = true;
    synth_marks_[i].name = synth->name();
  }
  for (int16_t i = 0; i < app.m_nSynths && i < kSynths; ++i) {
    if (CSynth* synth = app.Synth(i)) {
      synth_seen_[i] = {true,
                        BankFingerprint(synth->m_bank),
                        synth->m_nSynthChanges,
                        synth->m_bank.m_strFilePath,
                        synth->name(),
                        synth_marks_[i].memory};
    }
  }
  return true;
}

std::unique_ptr<KeptBankStore::Pending> KeptBankStore::Collect(CSorcomApp& app, bool synths,
                                                               uint64_t memory) {
  auto pending = std::make_unique<Pending>();
  const auto look = [&](int index, const CBank& bank, int16_t changes, const std::string& name,
                        const Seen& seen) {
    const uint64_t content = BankFingerprint(bank);
    const uint64_t with = index == 0 ? memory : 0;
    if (seen.set && seen.content == content && seen.changes == changes &&
        seen.file == bank.m_strFilePath && seen.name == name && seen.memory == with) {
      return;
    }
    Pending::Entry entry;
    entry.index = index;
    entry.bank = std::make_unique<CBank>(bank.values());
    entry.bank->CloneFrom(bank);
    entry.marks = {true, name, bank.m_strFilePath, changes, content, with};
    entry.seen = {true, content, changes, bank.m_strFilePath, name, with};
    pending->entries.push_back(std::move(entry));
  };
  for (int16_t i = 0; synths && i < app.m_nSynths && i < kSynths; ++i) {
    if (const CSynth* synth = app.Synth(i)) {
      look(i, synth->m_bank, synth->m_nSynthChanges, synth->name(), synth_seen_[i]);
    }
  }
  if (const CBank* scratch = app.ScratchBank(0)) {
    look(-1, *scratch, scratch->m_nChanges, "", scratch_seen_);
  }
  if (pending->entries.empty()) return nullptr;
  return pending;
}

bool KeptBankStore::Write(CSorcomApp& app, Pending& pending) {
  bool all = true;
  bool any = false;
  for (Pending::Entry& entry : pending.entries) {
    const std::string path = entry.index < 0 ? ScratchFile() : SynthFile(entry.index);
    FileError cause = FileError::kNone;
    if (!MakePrivateFile(path) ||
        !WriteBankFile(path.c_str(), 0, *entry.bank, &cause, app.platform().Files())) {
      all = false;
      continue;
    }
    any = true;
    (entry.index < 0 ? scratch_marks_ : synth_marks_[entry.index]) = entry.marks;
    (entry.index < 0 ? scratch_seen_ : synth_seen_[entry.index]) = entry.seen;
  }
  // The keys after the banks they describe.
  if (any && !WriteMarks(app)) all = false;
  return all;
}

bool KeptBankStore::WriteMarks(CSorcomApp& app) const {
  std::string text;
  const auto section = [&](const std::string& name, const Marks& m) {
    if (!m.present) return;
    text += "[" + name + "]\n";
    if (!m.name.empty() && !HasLineBreak(m.name)) text += "Name=" + m.name + "\n";
    text += "File=" + (HasLineBreak(m.file) ? std::string() : m.file) + "\n";
    text += "Changes=" + std::to_string(m.changes) + "\n";
    text += "Kept=" + Hex(m.kept) + "\n";
    if (m.memory != 0) text += "Memory=" + Hex(m.memory) + "\n";
  };
  for (int i = 0; i < kSynths; ++i) section(SynthSection(i), synth_marks_[i]);
  section(kScratchSection, scratch_marks_);
  const std::string path = MarksFile();
  FileError cause = FileError::kNone;
  return MakePrivateFile(path) &&
         ReplaceFileContents(app.platform().Files(), path, text.data(), text.size(), &cause);
}

void KeptBankStore::Drop() {
  for (int i = 0; i < kSynths; ++i) unlink(SynthFile(i).c_str());
  unlink(ScratchFile().c_str());
  unlink(MarksFile().c_str());
  synth_marks_ = {};
  scratch_marks_ = {};
  synth_seen_ = {};
  scratch_seen_ = {};
}

}  // namespace sorcom::service
