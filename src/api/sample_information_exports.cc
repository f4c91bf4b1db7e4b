// The sample information exports: file name, rate, resolution and original size of one
// sample-header number, in a synth's bank or in a scratch bank. None of them talks to the
// synth or uses the busy flag. A bad index answers 114 / 115 (file name) or 0.
#include "api/export_guard.h"
#include "api/local_exports.h"
#include "bank/bank.h"
#include "sample/sample_info.h"
#include "sorcom/sorcom.h"
#include "synth/synth.h"

using sorcom::CBank;
using sorcom::CSorcomApp;
using sorcom::api::Guarded;

namespace {

// Gives the address of the bank inside the synth, not a copy, so use it only within the guarded
// body that looked it up. A bad index gives null, which each caller turns into its own failure
// answer.
const CBank* SynthBank(CSorcomApp& app, int16_t synth) {
  sorcom::CSynth* s = app.Synth(synth);
  return s != nullptr ? &s->m_bank : nullptr;
}

// Result cannot be deduced from the arguments, so each export names it, and it must match the
// export's return type. A bad index and an exception both answer 0.
template <typename Result, typename Query>
Result InSynth(int16_t synth, Query query) {
  return Guarded<Result>(0, [&](CSorcomApp& app) -> Result {
    const CBank* bank = SynthBank(app, synth);
    return bank != nullptr ? query(*bank) : Result{0};
  });
}

// The scratch bank counterpart of InSynth, with the same 0 for a bad index or an exception. Query
// sees a const bank in both, so one sample function serves either source.
template <typename Result, typename Query>
Result InScratch(int16_t scratch, Query query) {
  return Guarded<Result>(0, [&](CSorcomApp& app) -> Result {
    const CBank* bank = app.ScratchBank(scratch);
    return bank != nullptr ? query(*bank) : Result{0};
  });
}

}  // namespace

namespace sorcom::local {

int16_t SORCOMGETSAMPLEFILENAMEINSYNTH(int16_t synth, int16_t number, char* buffer, int16_t size) {
  return Guarded<int16_t>(SORCOM_ERR_BAD_SYNTH, [&](CSorcomApp& app) -> int16_t {
    const CBank* bank = SynthBank(app, synth);
    if (bank == nullptr) return SORCOM_ERR_BAD_SYNTH;
    return sorcom::SampleFileName(*bank, number, buffer, size);
  });
}

int16_t SORCOMGETSAMPLEFILENAMEINSCRATCHBANK(int16_t scratch, int16_t number, char* buffer,
                                             int16_t size) {
  return Guarded<int16_t>(SORCOM_ERR_BAD_SCRATCH_BANK, [&](CSorcomApp& app) -> int16_t {
    const CBank* bank = app.ScratchBank(scratch);
    if (bank == nullptr) return SORCOM_ERR_BAD_SCRATCH_BANK;
    return sorcom::SampleFileName(*bank, number, buffer, size);
  });
}

uint32_t SORCOMGETSAMPLERATEOFSAMPLEINSYNTH(int16_t synth, int16_t number) {
  // The result type has to be wider than the int16_t used elsewhere: a common rate such as 44100
  // is above 32767.
  return InSynth<uint32_t>(synth, [&](const CBank& b) { return sorcom::SampleRate(b, number); });
}

uint32_t SORCOMGETSAMPLERATEOFSAMPLEINSCRATCHBANK(int16_t scratch, int16_t number) {
  return InScratch<uint32_t>(scratch,
                             [&](const CBank& b) { return sorcom::SampleRate(b, number); });
}

uint8_t SORCOMGETRESOLUTIONOFSAMPLEINSYNTH(int16_t synth, int16_t number) {
  return InSynth<uint8_t>(synth,
                          [&](const CBank& b) { return sorcom::SampleResolution(b, number); });
}

uint8_t SORCOMGETRESOLUTIONOFSAMPLEINSCRATCHBANK(int16_t scratch, int16_t number) {
  return InScratch<uint8_t>(scratch,
                            [&](const CBank& b) { return sorcom::SampleResolution(b, number); });
}

uint32_t SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSYNTH(int16_t synth, int16_t number) {
  // Sizes need 32 bits: one minute of 16-bit mono at 44100 Hz is 60 * 44100 * 2 = 5292000 bytes.
  return InSynth<uint32_t>(synth,
                           [&](const CBank& b) { return sorcom::SampleOriginalSize(b, number); });
}

uint32_t SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSCRATCHBANK(int16_t scratch, int16_t number) {
  return InScratch<uint32_t>(scratch,
                             [&](const CBank& b) { return sorcom::SampleOriginalSize(b, number); });
}

}  // namespace sorcom::local
