// Whether the library's synth 0 is an emulated one, behind one small seam.
#pragma once

namespace sorcom_tool {

// Whether emulated synth `synth` exists (a real MIDI backend has none).
bool EmuSynthExists(int synth);

}  // namespace sorcom_tool
