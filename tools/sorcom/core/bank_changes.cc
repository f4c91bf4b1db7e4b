// Bank changes over the C interface (see bank_changes.h).
#include "bank_changes.h"

#include "bank_reads.h"
#include "download_failure.h"
#include "failure.h"
#include "item_kinds.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool::core {
namespace {

std::vector<int> Numbers(uint32_t packed, bool two) {
  std::vector<int> n{static_cast<int>(packed & 0xFFFF)};
  if (two) n.push_back(static_cast<int>(packed >> 16));
  return n;
}

// A program record read into a buffer of exactly its size.
Bytes ProgramOf(const BankRef& b, int number) {
  const auto n = static_cast<int16_t>(number);
  const int16_t size = b.scratch ? SORCOMGETSIZEOFPROGRAMINSCRATCHBANK(b.index, n)
                                 : SORCOMGETSIZEOFPROGRAMINSYNTHBANK(b.index, n);
  if (size <= 0) throw Failure("no program " + std::to_string(number) + " in the " + b.Words());
  Bytes record(static_cast<size_t>(size));
  const int16_t got = b.scratch ? SORCOMGETPROGRAMINSCRATCHBANK(b.index, record.data(), n)
                                : SORCOMGETPROGRAMINSYNTHBANK(b.index, record.data(), n);
  if (got != 1) throw Failure("the program " + std::to_string(number) + " could not be read");
  return record;
}

// Why the bank kept sample header `n` that was to be deleted: keymaps still play it, or
// it plays data the synth holds of its own (no downloaded sample), or an alias plays it.
std::string WhyHeaderStays(const BankRef& b, int n) {
  const auto number = static_cast<int16_t>(n);
  const int16_t plays = b.scratch ? SORCOMGETSAMPLEHDRUSAGECOUNTINSCRATCHBANK(b.index, number)
                                  : SORCOMGETSAMPLEHDRUSAGECOUNTINSYNTHBANK(b.index, number);
  if (plays > 0) {
    return "keymaps still play it (" + std::to_string(plays) +
           (plays == 1 ? " entry" : " entries") + "); change or delete them first";
  }
  const int16_t external = b.scratch ? SORCOMISSAMPLEEXTERNALINSCRATCHBANK(b.index, number)
                                     : SORCOMISSAMPLEEXTERNALINSYNTH(b.index, number);
  if (external == 0) return "it plays the synth's own sample data, not a downloaded sample";
  return "an alias of it is still played; change or delete those keymaps first";
}

}  // namespace

void DeleteItems(Kind kind, const BankRef& b, const std::vector<int>& numbers) {
  const KindOps& k = Ops(kind);
  for (int n : numbers) {
    if (!Occupied(kind, b, n)) {
      throw Failure(std::string("no ") + k.singular + " " + std::to_string(n) + " in the " +
                    b.Words());
    }
    CheckResult(k.remove[Side(b)](b.index, static_cast<int16_t>(n)),
                std::string(k.singular) + " " + std::to_string(n));
    // The library keeps a sample header that is still played, and answers success.
    if (Occupied(kind, b, n)) {
      throw Failure(std::string(k.singular) + " " + std::to_string(n) +
                    " stays: " + WhyHeaderStays(b, n));
    }
  }
}

void InsertRecord(Kind kind, const BankRef& b, const Bytes& record, int slot) {
  const KindOps& k = Ops(kind);
  CheckResult(k.insert[Side(b)](b.index, record.data(), static_cast<int16_t>(slot)),
              std::string(k.singular) + " " + std::to_string(slot));
}

void CopyItem(Kind kind, const BankRef& from, const BankRef& to, int number, int slot) {
  InsertRecord(kind, to, ReadRecord(kind, from, number), slot);
}

void TransferProgram(int16_t synth, bool to_scratch, int number, int as) {
  const auto slot = static_cast<int16_t>(as);
  if (to_scratch) {
    const Bytes record = ProgramOf(BankRef::Synth(synth), number);
    CheckResult(SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK(
                    synth, kScratchBank, record.data(), static_cast<int16_t>(record.size()), slot),
                "program " + std::to_string(number));
  } else {
    const Bytes record = ProgramOf(BankRef::Scratch(), number);
    CheckResult(SORCOMTRANSFERPROGRAMFROMSCRATCHBANKTOSYNTH(
                    synth, kScratchBank, slot, record.data(), static_cast<int16_t>(record.size())),
                "program " + std::to_string(number));
  }
}

void CopyBank(int16_t synth, bool to_scratch) {
  if (to_scratch) {
    CheckResult(SORCOMCOPYENTIRESYNTHBANKTOSCRATCHBANK(synth, kScratchBank),
                "copy to the scratch bank");
  } else {
    CheckResult(SORCOMCOPYENTIRESCRATCHBANKTOSYNTHBANK(synth, kScratchBank), "copy to the synth");
  }
}

void OpenBankFile(const BankRef& b, const std::string& path) {
  CheckResult(b.scratch ? SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK(b.index, path.c_str())
                        : SORCOMOPENSORVELLOBANKFILEINTOSYNTHBANK(b.index, path.c_str()),
              path);
}

void SaveBankFile(const BankRef& b, const std::string& path) {
  CheckResult(b.scratch ? SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(b.index, path.c_str(), 0)
                        : SORCOMSAVESYNTHBANKTOSORVELLOBANKFILE(b.index, path.c_str(), 0),
              path);
}

void ExportSyx(int16_t synth, const std::string& path) {
  const int16_t result = SORCOMCREATESYXFILEOFCURRENTBANK(synth, path.c_str());
  // The export shares its write failure with the bank files, whose text says "bank file".
  if (result == SORCOM_ERR_BANK_WRITE)
    throw Failure(path + ": the SYX file could not be written", kExitFailed, result);
  CheckResult(result, path);
}

void ResetSynth(int16_t synth) { SORCOMRESETSYNTH(synth); }

void ReadSynthBankAgain(int16_t synth) { SORCOMGETALLDATABASEINFO(synth); }

void ClearScratchBank() { SORCOMRESETSCRATCHBANK(kScratchBank); }

void DeleteSampleData(const BankRef& b, int number) {
  const auto n = static_cast<int16_t>(number);
  CheckResult(b.scratch ? SORCOMDELETESAMPLEINSCRATCHBANK(b.index, n)
                        : SORCOMDELETESAMPLEINSYNTHBANK(b.index, n),
              "sample " + std::to_string(number));
}

LoadResult LoadSampleFile(int16_t synth, const std::string& usable, const LoadTarget& t,
                          const std::string& what) {
  const auto program = static_cast<int16_t>(t.drum ? 128 + t.number : t.number);
  uint32_t samples = 0, keymaps = 0;
  CheckDownloadResult(SORCOMLOADSAMPLEFILE(synth, usable.c_str(),
                                           static_cast<int16_t>(t.drum ? t.number : t.root_key), 0,
                                           t.loop ? 1 : 0, program, &samples, &keymaps),
                      synth, what, usable);
  const bool two = (samples >> 16) != 0;
  LoadResult r;
  r.sample_headers = Numbers(samples, two);
  if (!t.drum) r.keymaps = Numbers(keymaps, two);
  // Two drum notes fill a second sample header with the same data, which the export's
  // output does not name.
  for (const auto& [note, second] : {std::pair{34, 78}, std::pair{87, 171}}) {
    if (t.drum && t.number == note) r.sample_headers.push_back(second);
  }
  return r;
}

}  // namespace sorcom_tool::core
