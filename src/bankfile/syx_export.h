// The SYX export: the synth bank of a synth written as a file of SysEx messages, the
// ones the bank send would make less the aliases: for each sample-header slot below the
// sample-header limit, the sample-data message of its WAV file (when one is found) and
// the store-item message of the header; then the store-item messages of the keymaps and
// of the programs, all in ascending slot order.
//
//   store item:   F0 07 21 01 03, the whole record 7-bit packed, F7
//   sample data:  F0 07 21 01 05, 7 packed bytes {number u16, L + 16 u32}, L raw bytes of
//                 the chosen channel (zeros in place of what could not be read), 16 zero
//                 bytes, F7
//
// Where a sample's WAV file is looked for: for a bank of version 256 and below, the name
// of its header (WaveNameFromSampleHeader) in the bank file's directory, then in the
// remembered directory; for later versions, the path of its sample record (aliases
// resolved), then its base name in the remembered directory. A file found in neither
// place is asked for (message, then the open-file dialog); the directory of a chosen
// file is remembered for the rest of the export. Each file passes the download's gates
// (DownloadableChannelLength): one the download would refuse gives no sample-data
// message, and its header is written unchanged.
//
// A halt ends the export at the point where it ends the bank send: after a file was
// found, before its data and its header; after a sample whose file was not found, once
// its header is written.
//
// The file is written through ReplacingFile (platform/files/replace_file.h), also
// after a halt (which keeps the messages written so far). The synth bank is not changed:
// a header's updates from its WAV file go into its message only. No slot's record is held
// across a prompt; the slot is looked up again afterwards. Records are packed into
// buffers of their own size, so no record is too long for the file.
#pragma once

#include <cstdint>

#include "base/result_codes.h"

namespace sorcom {

class CSynth;

// 0, or 112 when the file cannot be created or written, or the target is read-only
// (nothing is left at the target then, and an existing file there stays as it was, but
// for a file written in place in a closed directory: it stays as far as it was written).
int16_t WriteSyxFile(CSynth& synth, const char* file_name);

}  // namespace sorcom
