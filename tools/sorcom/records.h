// Reading item records handed out by the library (programs, keymaps, sample headers):
// every field is checked against the record's length before it is read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output.h"

namespace sorcom_tool {

using Bytes = std::vector<uint8_t>;

// The record's own kind, number, data length and name, and what it plays: the keymaps
// of a program's layers, the sample headers of a keymap's entries.
Json DescribeRecord(const Bytes& record);
// Cuts a record fetched into a larger buffer to the length its own header gives (data
// length + 22); one without a header, or saying more than the buffer holds, stays whole.
void CutToOwnLength(Bytes& record);
// The 16-byte name field up to its first NUL ("" for a record shorter than its header).
std::string RecordName(const Bytes& record);
// The 16-byte name of an 18-byte names-list entry.
std::string EntryName(const uint8_t* entry);

// Whole files; written through the file layer's ReplacingFile (platform/files/replace_file.h).
Bytes ReadFileBytes(const std::string& path, size_t limit);
void WriteFileBytes(const std::string& path, const Bytes& bytes);

}  // namespace sorcom_tool
