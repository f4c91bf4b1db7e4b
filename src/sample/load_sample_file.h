// One WAV file made playable in a single call. For a melodic program number (0-127) each
// channel is downloaded into a free sample-header number from 330 up, gets a sample
// header and a one-entry keymap over the whole keyboard (a free keymap number from 130
// up), and the program is made under the given number with one layer (one channel) or
// two (one per channel). For a drum sound (128 + note) the file goes into the
// sample-header number the synth's drum kit plays for that note (and its second number
// for notes 34 and 87); no keymap or program is made. A number that was an alias stops
// being one once its data are downloaded.
//
// Results: 0; 5 no free sample-header number; 8 a download failed (a file without a
// usable format or a null name, a drum note without a drum sample, a number beyond the
// limit, too little sample memory, a read error); 9 a sample header was refused; 10 no
// free keymap number; 12 a keymap was refused; 13 the program could not be sent or stored
// (also when the free patch memory is not above its size, for one channel as for two),
// or a negative program number (refused before anything is done). Nothing is rolled
// back: what was downloaded and stored before a failure stays in the synth and its bank.
#pragma once

#include <cstdint>

namespace sorcom {

class CSynth;

// The outputs carry the numbers used: the first (or only) channel's in the low 16 bits,
// the second channel's in the high 16 bits. Either may be null. Holds the busy flag
// (after the bounded wait) while samples and keymaps go out, and records the change with
// the dirty writer.
int16_t LoadSampleFile(CSynth& synth, const char* file_name, int16_t root_key, int16_t use_loop,
                       int16_t program, uint32_t* sample_numbers, uint32_t* keymap_numbers);

}  // namespace sorcom
