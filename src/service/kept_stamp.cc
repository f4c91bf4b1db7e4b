// See kept_stamp.h.
#include "service/kept_stamp.h"

#include "bank/bank.h"
#include "frame/app.h"
#include "service/kept_banks_store.h"
#include "synth/synth.h"

namespace sorcom::service {
namespace {

KeptStamp::Bank StampOf(const CBank& bank, int32_t changes, const char* name) {
  KeptStamp::Bank b;
  b.generations = {bank.programs().generation(), bank.keymaps().generation(),
                   bank.sample_headers().generation(), bank.sample_records().generation(),
                   bank.aliases().generation()};
  b.changes = changes;
  b.file = bank.m_strFilePath;
  b.name = name;
  b.description = bank.m_strDescription;
  return b;
}

}  // namespace

KeptStamp StampOf(CSorcomApp& app) {
  KeptStamp stamp;
  for (int16_t i = 0; i < app.m_nSynths && i < KeptBankStore::kSynths; ++i) {
    if (const CSynth* synth = app.Synth(i)) {
      stamp.banks.push_back(StampOf(synth->m_bank, synth->m_nSynthChanges, synth->name()));
    } else {
      stamp.banks.emplace_back();
    }
  }
  if (const CBank* scratch = app.ScratchBank(0))
    stamp.banks.push_back(StampOf(*scratch, scratch->m_nChanges, ""));
  return stamp;
}

}  // namespace sorcom::service
