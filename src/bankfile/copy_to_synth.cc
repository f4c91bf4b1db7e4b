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
  // What the reset left (the default bank): what the synth holds where a halted send does
  // not reach.
  CBank underneath(&synth.app().values);
  underneath.CloneFrom(synth.m_bank);
  synth.m_bank.CopyFrom(scratch);
  bool halted = false;
  const int16_t result = SendBankToSynth(synth, &halted, &underneath);
  // A halted copy leaves the synth bank with what the synth was sent: no file's bank.
  if (halted) synth.m_bank.m_strFilePath.clear();
  synth.UpdateSynthDirty(1, kDirtyItemChanged);
  synth.app().settings().WriteLastBankLoaded(synth.name(), synth.m_bank.m_strFilePath);
  return result;
}

}  // namespace sorcom
