// The emulated synth's state calls of host.h, and whether synth 0 is emulated at all.
#include "emu_state.h"

#include "sorcom/sorcom.h"

namespace sorcom_tool {

bool EmuSynthExists(int synth) { return SorcomEmuGetMasterVolume(synth) >= 0; }

int EmuSaveState(int synth, const char* path) { return SorcomEmuSaveState(synth, path); }

int EmuLoadState(int synth, const char* path) { return SorcomEmuLoadState(synth, path); }

int EmuClearMemory(int synth) { return SorcomEmuClearMemory(synth); }

int OtherPrograms() { return SORCOMGETREFERENCECOUNT() - 1; }

}  // namespace sorcom_tool
