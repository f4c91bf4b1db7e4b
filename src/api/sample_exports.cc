// The sample exports: the download pre-check, the download of a WAV file into sample
// slots of a synth, and the same for a scratch bank (nothing is sent). Thin: index check,
// then the sample code. The download into a synth answers 8 at once when made from the
// operation whose download stream is open (its pump or a notification); another
// program's download waits for that one to end.
#include "api/indexed.h"
#include "api/local_exports.h"
#include "bank/bank.h"
#include "sample/send_wave.h"
#include "sorcom/sorcom.h"
#include "synth/synth.h"

using sorcom::CBank;
using sorcom::CSorcomApp;
using sorcom::CSynth;
using sorcom::api::Guarded;

namespace sorcom::local {

int16_t SORCOMISSAMPLEDOWNLOADABLE(int16_t synth, const char* file_name, int16_t* reason) {
  return Guarded<int16_t>(0, [&](CSorcomApp& app) -> int16_t {
    CSynth* s = app.Synth(synth);
    if (s == nullptr) {
      if (reason != nullptr) *reason = SORCOM_ERR_BAD_SYNTH;
      return 0;
    }
    return sorcom::IsSampleDownloadable(*s, file_name, reason);
  });
}

int16_t SORCOMSENDWAVTOSAMPLESLOT(int16_t synth, const char* file_name, int16_t root_key,
                                  int16_t use_loop, int16_t first, int16_t second) {
  return Guarded<int16_t>(SORCOM_ERR_DOWNLOAD_FAILED, [&](CSorcomApp& app) -> int16_t {
    CSynth* s = app.Synth(synth);
    if (s == nullptr) return SORCOM_ERR_BAD_SYNTH;
    if (sorcom::api::OwnStreamOpen(*s)) return SORCOM_ERR_DOWNLOAD_FAILED;
    return sorcom::SendWavToSampleSlot(*s, file_name, root_key, use_loop, first, second);
  });
}

int16_t SORCOMSENDWAVTOSAMPLESLOTINSCRATCHBANK(int16_t scratch_bank, const char* file_name,
                                               int16_t root_key, int16_t use_loop, int16_t first,
                                               int16_t second) {
  return Guarded<int16_t>(SORCOM_ERR_DOWNLOAD_FAILED, [&](CSorcomApp& app) -> int16_t {
    CBank* bank = app.ScratchBank(scratch_bank);
    if (bank == nullptr) return SORCOM_ERR_BAD_SCRATCH_BANK;
    return sorcom::SendWavToScratchBank(*bank, app, file_name, root_key, use_loop, first, second);
  });
}

}  // namespace sorcom::local
