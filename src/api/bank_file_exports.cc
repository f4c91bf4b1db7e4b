// The bank-file exports: open a bank file into the scratch bank, save the scratch bank or
// a synth bank to a bank file, and the four database exports, which accept their
// arguments and do nothing. None of them uses the busy flag.
//
// Opening reads into a bank of its own first and takes it only when the read gave 0 or
// 118, so a missing file or one that is not a bank file leaves the scratch bank and its
// edits as they were. A failed save shows the file error and answers 112; the old file
// stays as it was.
#include "api/export_guard.h"
#include "api/local_exports.h"
#include "bank/bank.h"
#include "bankfile/bank_file.h"
#include "sorcom/sorcom.h"
#include "synth/synth.h"

using sorcom::CBank;
using sorcom::CSorcomApp;
using sorcom::CSynth;
using sorcom::api::Guarded;

namespace sorcom::local {

int16_t SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK(int16_t scratch_bank, const char* file_name) {
  return Guarded<int16_t>(SORCOM_ERR_BANK_RECORD, [&](CSorcomApp& app) -> int16_t {
    CBank* bank = app.ScratchBank(scratch_bank);
    if (bank == nullptr) return SORCOM_ERR_BAD_SCRATCH_BANK;
    CBank read(&app.values);
    read.m_nFormatVersion = bank->m_nFormatVersion;
    const uint16_t result = sorcom::ReadBankFile(file_name, read, app.platform().Files());
    if (result == SORCOM_OK || result == SORCOM_ERR_BANK_RECORD) {
      bank->SwapContents(read);
      bank->m_nChanges = 0;
    }
    return static_cast<int16_t>(result);
  });
}

int16_t SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(int16_t scratch_bank, const char* file_name,
                                                int16_t flag) {
  return Guarded<int16_t>(SORCOM_ERR_BANK_WRITE, [&](CSorcomApp& app) -> int16_t {
    CBank* bank = app.ScratchBank(scratch_bank);
    if (bank == nullptr) return SORCOM_ERR_BAD_SCRATCH_BANK;
    if (!sorcom::SaveBankFile(app, file_name, static_cast<uint16_t>(flag), *bank)) {
      return SORCOM_ERR_BANK_WRITE;
    }
    bank->m_nChanges = 0;
    return SORCOM_OK;
  });
}

int16_t SORCOMSAVESYNTHBANKTOSORVELLOBANKFILE(int16_t synth, const char* file_name, int16_t flag) {
  return Guarded<int16_t>(SORCOM_ERR_BANK_WRITE, [&](CSorcomApp& app) -> int16_t {
    CSynth* s = app.Synth(synth);
    if (s == nullptr) return SORCOM_ERR_BAD_SYNTH;
    if (!sorcom::SaveBankFile(app, file_name, static_cast<uint16_t>(flag), s->m_bank)) {
      return SORCOM_ERR_BANK_WRITE;
    }
    s->UpdateSynthDirty(0, sorcom::kDirtySaved);
    app.settings().WriteLastBankLoaded(s->name(), s->m_bank.m_strFilePath);
    return SORCOM_OK;
  });
}

int16_t SORCOMOPENKZDATABASEINTOSCRATCHBANK(int16_t scratch_bank, void*) {
  return Guarded<int16_t>(
      0, [&](CSorcomApp& app) -> int16_t { return app.IsValidScratchBank(scratch_bank) ? 1 : 0; });
}

int16_t SORCOMOPENKZDATABASEINTOSYNTHBANK(int16_t synth, void*) {
  return Guarded<int16_t>(
      0, [&](CSorcomApp& app) -> int16_t { return app.IsValidSynth(synth) ? 1 : 0; });
}

int16_t SORCOMSAVESCRATCHBANKTOKZDATABASE(int16_t scratch_bank, void*) {
  return Guarded<int16_t>(
      0, [&](CSorcomApp& app) -> int16_t { return app.IsValidScratchBank(scratch_bank) ? 1 : 0; });
}

int16_t SORCOMSAVESYNTHBANKTOKZDATABASE(int16_t synth, void*) {
  return Guarded<int16_t>(
      0, [&](CSorcomApp& app) -> int16_t { return app.IsValidSynth(synth) ? 1 : 0; });
}

}  // namespace sorcom::local
