// The exports of reset and bank sync, and the SYX export. Thin: index check, then the
// bank-file code.
#include "api/export_guard.h"
#include "bankfile/reset_sync.h"
#include "bankfile/syx_export.h"
#include "sorcom/sorcom.h"
#include "synth/synth.h"

using sorcom::CSorcomApp;
using sorcom::CSynth;
using sorcom::api::Guarded;
using sorcom::api::GuardedVoid;

namespace sorcom::local {

void SORCOMRESETSYNTH(int16_t synth) {
  GuardedVoid([&](CSorcomApp& app) {
    if (CSynth* s = app.Synth(synth)) sorcom::ResetSynthExport(*s);
  });
}

int16_t SORCOMOPENSORVELLOBANKFILEINTOSYNTHBANK(int16_t synth, const char* file_name) {
  return Guarded<int16_t>(SORCOM_ERR_BANK_MISSING, [&](CSorcomApp& app) -> int16_t {
    CSynth* s = app.Synth(synth);
    if (s == nullptr) return SORCOM_ERR_BAD_SYNTH;
    return sorcom::OpenBankFileIntoSynth(*s, file_name);
  });
}

void SORCOMGETALLDATABASEINFO(int16_t synth) {
  GuardedVoid([&](CSorcomApp& app) {
    if (CSynth* s = app.Synth(synth)) sorcom::GetAllDatabaseInfo(*s);
  });
}

int16_t SORCOMSYNCSYNTHBANKDATA(int16_t synth) {
  return Guarded<int16_t>(0, [&](CSorcomApp& app) -> int16_t {
    CSynth* s = app.Synth(synth);
    return s != nullptr ? sorcom::SyncSynthBankData(*s) : 0;
  });
}

int16_t SORCOMCREATESYXFILEOFCURRENTBANK(int16_t synth, const char* file_name) {
  return Guarded<int16_t>(SORCOM_ERR_BANK_WRITE, [&](CSorcomApp& app) -> int16_t {
    CSynth* s = app.Synth(synth);
    if (s == nullptr) return SORCOM_ERR_BAD_SYNTH;
    return sorcom::WriteSyxFile(*s, file_name);
  });
}

}  // namespace sorcom::local
