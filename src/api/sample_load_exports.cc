// SORCOMLOADSAMPLEFILE: a WAV file made into a playable program, or a drum sound. A bad
// synth index answers 114; the fourth argument is accepted and has no effect. Made from
// the operation whose download stream is open, it answers 8 at once; another program's
// call waits for that download to end.
#include "api/indexed.h"
#include "api/local_exports.h"
#include "sample/load_sample_file.h"
#include "sorcom/sorcom.h"
#include "synth/synth.h"

namespace sorcom::local {

int16_t SORCOMLOADSAMPLEFILE(int16_t synth, const char* file_name, int16_t root_key,
                             int16_t /*unused*/, int16_t use_loop, int16_t program,
                             uint32_t* sample_numbers, uint32_t* keymap_numbers) {
  return sorcom::api::Guarded<int16_t>(
      SORCOM_ERR_PROGRAM_SEND, [&](sorcom::CSorcomApp& app) -> int16_t {
        sorcom::CSynth* s = app.Synth(synth);
        if (s == nullptr) return SORCOM_ERR_BAD_SYNTH;
        if (sorcom::api::OwnStreamOpen(*s)) return SORCOM_ERR_DOWNLOAD_FAILED;
        return sorcom::LoadSampleFile(*s, file_name, root_key, use_loop, program, sample_numbers,
                                      keymap_numbers);
      });
}

}  // namespace sorcom::local
