// SORCOMTRANSFERPROGRAMFROMSCRATCHBANKTOSYNTH: a scratch bank's program into a synth with
// everything it plays. Bad indexes answer 114 (synth, checked first) and 115; while the
// synth's download stream is open, 138 at once.
#include "api/indexed.h"
#include "api/local_exports.h"
#include "bank/bank.h"
#include "sample/program_transfer.h"
#include "sorcom/sorcom.h"
#include "synth/synth.h"

namespace sorcom::local {

int16_t SORCOMTRANSFERPROGRAMFROMSCRATCHBANKTOSYNTH(int16_t synth, int16_t scratch, int16_t program,
                                                    const uint8_t* record, int16_t length) {
  return sorcom::api::Guarded<int16_t>(
      SORCOM_ERR_NOT_ACCEPTED, [&](sorcom::CSorcomApp& app) -> int16_t {
        sorcom::CSynth* s = app.Synth(synth);
        if (s == nullptr) return SORCOM_ERR_BAD_SYNTH;
        const sorcom::CBank* bank = app.ScratchBank(scratch);
        if (bank == nullptr) return SORCOM_ERR_BAD_SCRATCH_BANK;
        if (sorcom::api::StreamOpen(*s)) return SORCOM_ERR_NOT_ACCEPTED;
        const size_t available = length > 0 ? static_cast<size_t>(length) : 0;
        return sorcom::TransferProgramToSynth(*s, *bank, program, record, available);
      });
}

}  // namespace sorcom::local
