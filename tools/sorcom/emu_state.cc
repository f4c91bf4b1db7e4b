// See emu_state.h: the virtual devices answer -1 for an unknown synth.
#include "emu_state.h"

#include "sorcom/emulator.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool {

bool EmuSynthExists(int synth) { return SorcomEmuGetMasterVolume(synth) >= 0; }

}  // namespace sorcom_tool
