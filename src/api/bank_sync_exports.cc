// The exports of reset and bank sync, and the SYX export. Thin: index check, then the
// bank-file code. Reset, bank open and sync exchange with the synth and are refused while
// its download stream is open (api/indexed.h); the SYX export talks to no synth.
#include "api/indexed.h"
#include "api/local_exports.h"
#include "bankfile/reset_sync.h"
#include "bankfile/syx_export.h"
#include "sorcom/sorcom.h"
#include "synth/synth.h"

using sorcom::CSorcomApp;
using sorcom::CSynth;
using sorcom::api::Guarded;
using sorcom::api::OnIdleSynth;
using sorcom::api::WithIdleSynth;

namespace sorcom::local {

void SORCOMRESETSYNTH(int16_t synth) {
  WithIdleSynth(synth, [](CSynth& s) { sorcom::ResetSynthExport(s); });
}

int16_t SORCOMOPENSORVELLOBANKFILEINTOSYNTHBANK(int16_t synth, const char* file_name) {
  return OnIdleSynth<int16_t>(
      synth, SORCOM_ERR_BAD_SYNTH, SORCOM_ERR_NOT_ACCEPTED, SORCOM_ERR_BANK_MISSING,
      [&](CSynth& s) { return sorcom::OpenBankFileIntoSynth(s, file_name); });
}

void SORCOMGETALLDATABASEINFO(int16_t synth) {
  WithIdleSynth(synth, [](CSynth& s) { sorcom::GetAllDatabaseInfo(s); });
}

int16_t SORCOMSYNCSYNTHBANKDATA(int16_t synth) {
  return OnIdleSynth<int16_t>(synth, 0, 0, 0,
                              [](CSynth& s) { return sorcom::SyncSynthBankData(s); });
}

int16_t SORCOMCREATESYXFILEOFCURRENTBANK(int16_t synth, const char* file_name) {
  return Guarded<int16_t>(SORCOM_ERR_BANK_WRITE, [&](CSorcomApp& app) -> int16_t {
    CSynth* s = app.Synth(synth);
    if (s == nullptr) return SORCOM_ERR_BAD_SYNTH;
    return sorcom::WriteSyxFile(*s, file_name);
  });
}

}  // namespace sorcom::local
