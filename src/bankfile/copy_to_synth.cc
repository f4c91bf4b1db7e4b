// The whole-bank copy from a scratch bank into a synth.
#include "bankfile/copy_to_synth.h"

#include "bank/bank.h"
#include "bankfile/bank_send.h"
#include "bankfile/reset_sync.h"
#include "frame/app.h"
#include "synth/synth.h"

namespace sorcom {

int16_t CopyScratchBankToSynth(CSynth& synth, const CBank& scratch) {
  ResetSynth(synth);
  synth.m_bank.CopyFrom(scratch);
  const int16_t result = SendBankToSynth(synth);
  synth.UpdateSynthDirty(1, kDirtyItemChanged);
  synth.app().settings().WriteLastBankLoaded(synth.name(), synth.m_bank.m_strFilePath);
  return result;
}

}  // namespace sorcom
