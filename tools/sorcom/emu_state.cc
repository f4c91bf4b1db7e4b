// Weak references to the state calls, so the tool links and runs with a library that
// lacks them.
#include "emu_state.h"

#include "sorcom/host.h"

extern "C" {
int SorcomEmuSaveState(int synth, const char* path) __attribute__((weak));
int SorcomEmuLoadState(int synth, const char* path) __attribute__((weak));
}

namespace sorcom_tool {

bool EmuStateAvailable() { return SorcomEmuSaveState != nullptr && SorcomEmuLoadState != nullptr; }

bool EmuSynthExists(int synth) { return SorcomEmuGetMasterVolume(synth) >= 0; }

int EmuSaveState(int synth, const char* path) {
  return SorcomEmuSaveState != nullptr ? SorcomEmuSaveState(synth, path) : -1;
}

int EmuLoadState(int synth, const char* path) {
  return SorcomEmuLoadState != nullptr ? SorcomEmuLoadState(synth, path) : -1;
}

}  // namespace sorcom_tool
