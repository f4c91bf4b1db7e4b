// The three sample exports' work: whether a WAV file can be downloaded into a synth, the
// download of a file into given sample-header numbers of a synth (data, sample record,
// sample header), and the same for a scratch bank, where nothing is sent.
//
// Numbers: -1 means none; any other number must be 0 <= n < the sample-header limit, or
// the call fails with 8 before anything is sent or changed. The first number takes a
// one-channel file or the first channel of a two-channel file, the second number the
// second channel (only for two-channel files). A file without a usable format (see
// HasUsableWaveFormat) fails with 8 and changes nothing. A download into a number replaces
// every sample record that number had, so no older record can win a later lookup, and a
// number that was an alias stops being one, so it plays the data just downloaded.
#pragma once

#include <cstdint>
#include <string>

#include "base/result_codes.h"
#include "platform/files/file_system.h"

namespace sorcom {

class CBank;
class CSorcomApp;
class CSynth;

// 1 when the file can be downloaded, else 0 with `reason` set (6 for a null file name).
int16_t IsSampleDownloadable(CSynth& synth, const char* file_name, int16_t* reason);

// 0, 8 (a download failed, a bad number or file) or 9 (a sample header was refused).
// Holds the busy flag (without waiting first) and records the change with the dirty
// writer.
int16_t SendWavToSampleSlot(CSynth& synth, const char* file_name, int16_t root_key,
                            int16_t use_loop, int16_t first, int16_t second);

// 0, or 8 for a bad number or a file without a usable format (nothing inserted then).
int16_t SendWavToScratchBank(CBank& bank, CSorcomApp& app, const char* file_name, int16_t root_key,
                             int16_t use_loop, int16_t first, int16_t second);

// After a download into `number`: when the synth bank knows it as an alias, the synth is
// told to delete the alias (outcome not looked at) and the synth bank drops every alias
// record of that number.
void ForgetAlias(CSynth& synth, int number);

// Removes every sample record of exactly `number`, then adds the one for this file.
// The WAV file is read (for the record's format fields) through `files`.
void ReplaceSampleRecord(CBank& bank, const std::string& file_name, int number, uint8_t channel,
                         FileSystem& files);

}  // namespace sorcom
