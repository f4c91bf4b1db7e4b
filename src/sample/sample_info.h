// What a bank knows about one sample-header number: the WAV file it was downloaded from,
// its rate, its resolution and its original size. A downloaded sample (the number, alias
// resolved, has a sample record) answers from its first sample record; a built-in number
// (resolved 0-329, no record) answers from the ROM tables with a resolution of 8; any other
// number answers 0. Nothing is asked of the synth.
#pragma once

#include <cstdint>

#include "base/result_codes.h"

namespace sorcom {

class CBank;

// Copies the file name of a downloaded sample into `buffer` (`size` bytes): at most
// size - 1 characters, a terminator, and zeros for the rest of the buffer. A null buffer
// answers 135 and a size of 0 or less writes nothing; a number without a downloaded sample
// answers 6 and leaves the buffer as it was.
int16_t SampleFileName(const CBank& bank, int number, char* buffer, int16_t size);

uint32_t SampleRate(const CBank& bank, int number);
uint8_t SampleResolution(const CBank& bank, int number);
uint32_t SampleOriginalSize(const CBank& bank, int number);

}  // namespace sorcom
