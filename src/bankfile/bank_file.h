// Bank files: one whole CBank on disk (layout in bank_file_header.h). The header is
// followed by the program, keymap and sample-header records in ascending slot order, the
// 6-byte alias records and the sample records, each stored byte for byte as the bank
// keeps it; the reader finds each section through its offset in the header.
//
// ReadBankFile(fileName, bank) empties the bank and refills it from the file. Results:
//   0    every record was read;
//   116  no file of that name exists (also for a null or empty name, or a directory);
//   117  not a bank file: the header is short, the magic is wrong, or the file exists
//        but cannot be opened or its header cannot be read;
//   118  a damaged record: a bad item header (a kind other than its section's, so a
//        count that runs past its section ends the read at the next section's first
//        record; a number outside its table; a record longer than 32767 bytes), a sample record
//        whose size is below 17 or above 65535, whose number is above 1024 or whose name has no
//        NUL, a record that runs past the end of the file, a non-zero count of any section with
//        offset 0, or a read error. The records read whole before it stay in the bank and the
//        reading stops.
// A record whose block cannot be allocated is skipped and the reading goes on. Files of
// version 256 and below carry no sample records: they are made from the sample-header
// names (WaveNameFromSampleHeader), relative to the current directory. The bank takes
// the file's version and description, and m_strFilePath becomes the name given (also
// after 116, 117 and 118 the bank stays emptied). It needs no library instance, only the
// bank. Reader and writer carry every sample-header slot 0-1023 whatever the sample-header
// limit, which governs what is sent to a synth, not what a file holds.
// A stored name in Windows form is found as the original case-blind file system would.
//
// WriteBankFile(fileName, flag, bank, cause) writes the bank in the current format
// (version 258) through ReplacingFile (platform/files/replace_file.h): a temporary file in the
// target's directory renamed over it, so a failed save leaves the old file as it was and
// no temporary file behind; a link is followed, a read-only target is refused
// (kAccessDenied), a target in a directory that takes no new file is written in place.
// The flag decides only the stored-sample fields at offsets 74
// and 92. On success the bank takes version 258 and m_strFilePath = the name given. On
// failure it answers false with the file layer's cause in *cause (when non-null) and
// changes nothing in the bank. A name in Windows form is converted as for reading: an
// existing file is found without regard to case, and so is the directory of a new one.
//
// SaveBankFile is WriteBankFile followed, on failure, by ReportFileError, shown once the
// file is closed. ReportFileError shows the message for a failed write (stop icon, OK)
// with %1 = the file name, or nothing for causes that have no message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/result_codes.h"
#include "platform/files/byte_file.h"
#include "platform/files/file_system.h"

namespace sorcom {

class CBank;
class CSorcomApp;

// `files` is the file layer read or written through (a platform's Files(), which tests may
// fault); the WAV files of an old bank's sample records are read through it too.
uint16_t ReadBankFile(const char* fileName, CBank& bank, FileSystem& files = DefaultFileSystem());
bool WriteBankFile(const char* fileName, uint16_t flag, CBank& bank, FileError* cause,
                   FileSystem& files = DefaultFileSystem());
bool SaveBankFile(CSorcomApp& app, const char* fileName, uint16_t flag, CBank& bank);
void ReportFileError(CSorcomApp& app, const std::string& fileName, FileError cause);
// The text ReportFileError shows for a cause; nullopt when it shows nothing.
std::optional<std::string> FileErrorMessage(const std::string& fileName, FileError cause);

}  // namespace sorcom
