// Bank copies: a whole synth bank into a scratch bank, one program of a synth bank with
// everything it plays into a scratch bank (neither talks to the synth or uses the busy
// flag), and a whole scratch bank into a synth (reset, copy and send, holding the busy
// flag without waiting for it first). Bad indexes answer 114 (synth, checked first) and
// 115 (scratch bank). The copy into a synth answers 138 at once while the synth's
// download stream is open.
#include "api/indexed.h"
#include "api/local_exports.h"
#include "bank/bank.h"
#include "bank/bank_transfer.h"
#include "bank/item_edits.h"
#include "bankfile/copy_to_synth.h"
#include "sorcom/sorcom.h"
#include "synth/synth.h"

using sorcom::CBank;
using sorcom::CSorcomApp;
using sorcom::CSynth;
using sorcom::api::Guarded;

namespace sorcom::local {

int16_t SORCOMCOPYENTIRESYNTHBANKTOSCRATCHBANK(int16_t synth, int16_t scratch) {
  return Guarded<int16_t>(SORCOM_ERR_BAD_SYNTH, [&](CSorcomApp& app) -> int16_t {
    CSynth* s = app.Synth(synth);
    if (s == nullptr) return SORCOM_ERR_BAD_SYNTH;
    CBank* bank = app.ScratchBank(scratch);
    if (bank == nullptr) return SORCOM_ERR_BAD_SCRATCH_BANK;
    bank->CopyFrom(s->m_bank);
    sorcom::CountChange(*bank, 1);
    return SORCOM_OK;
  });
}

int16_t SORCOMCOPYENTIRESCRATCHBANKTOSYNTHBANK(int16_t synth, int16_t scratch) {
  return Guarded<int16_t>(SORCOM_ERR_BAD_SYNTH, [&](CSorcomApp& app) -> int16_t {
    sorcom::BusyScope busy(app, sorcom::BusyScope::kNoWait);
    CSynth* s = app.Synth(synth);
    if (s == nullptr) return SORCOM_ERR_BAD_SYNTH;
    const CBank* bank = app.ScratchBank(scratch);
    if (bank == nullptr) return SORCOM_ERR_BAD_SCRATCH_BANK;
    if (sorcom::api::StreamOpen(*s)) return SORCOM_ERR_NOT_ACCEPTED;
    return sorcom::CopyScratchBankToSynth(*s, *bank);
  });
}

int16_t SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK(int16_t synth, int16_t scratch,
                                                    const uint8_t* program, int16_t length,
                                                    int16_t slot) {
  return Guarded<int16_t>(SORCOM_ERR_PROGRAM_SEND, [&](CSorcomApp& app) -> int16_t {
    CSynth* s = app.Synth(synth);
    if (s == nullptr) return SORCOM_ERR_BAD_SYNTH;
    CBank* bank = app.ScratchBank(scratch);
    if (bank == nullptr) return SORCOM_ERR_BAD_SCRATCH_BANK;
    const size_t available = length > 0 ? static_cast<size_t>(length) : 0;
    return sorcom::TransferProgramIntoBank(s->m_bank, *bank, program, available, slot);
  });
}

}  // namespace sorcom::local
