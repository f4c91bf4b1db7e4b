// Files the tool reads and writes whole: a readable-file check that says why in the
// system's own words, and record files read with a bound and written as every file is
// replaced (platform/files/replace_file.h).
#pragma once

#include <cstddef>
#include <string>

#include "bytes.h"

namespace sorcom_tool::core {

// Throws a Failure unless `path` is a regular file this process can read.
void RequireReadableFile(const std::string& path);
// The whole file; a Failure when it cannot be read or holds more than `limit` bytes.
Bytes ReadFileBytes(const std::string& path, size_t limit);
void WriteFileBytes(const std::string& path, const Bytes& bytes);

}  // namespace sorcom_tool::core
