// The library's calls that save and load an emulated synth's state, behind one small
// seam: libraries that predate them are still usable (no state is kept then).
#pragma once

namespace sorcom_tool {

// Whether the library offers the state calls.
bool EmuStateAvailable();
// Whether emulated synth `synth` exists.
bool EmuSynthExists(int synth);
// 0 on success, -1 on failure (or when the calls are not offered).
int EmuSaveState(int synth, const char* path);
int EmuLoadState(int synth, const char* path);

}  // namespace sorcom_tool
