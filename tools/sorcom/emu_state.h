// The library's calls that save and load an emulated synth's state, behind one small
// seam.
#pragma once

namespace sorcom_tool {

// Whether emulated synth `synth` exists (a real MIDI backend has none).
bool EmuSynthExists(int synth);
// 0 on success, -1 on failure.
int EmuSaveState(int synth, const char* path);
int EmuLoadState(int synth, const char* path);
// Empties the synth's RAM: 0, or -1.
int EmuClearMemory(int synth);
// How many other programs share the library state (through the service); 0 in-process.
int OtherPrograms();

}  // namespace sorcom_tool
