// Replacing a file through a temporary file beside it: the new contents are written to
// the temporary file, which then takes the old file's permissions and is renamed over it,
// so a failed write leaves the old file as it was and no temporary file behind.
#pragma once

#include <string>

#include "platform/files/byte_file.h"

namespace sorcom {

// A path in the target's directory (same file system, so the rename cannot cross one)
// that no other write of this process uses at the same time: ".<name>.tmp<pid>-<n>".
std::string TemporaryPathBeside(const std::string& target);

// When `written` is true: gives `temp` the permissions of an existing regular file at
// `target` and renames it over `target`. On any failure (or when `written` is false)
// removes `temp`. True when the target now holds the new contents; otherwise false, with
// the rename's cause in *cause when `written` was true.
bool ReplaceWithTemporary(const std::string& temp, const std::string& target, bool written,
                          FileError* cause);

}  // namespace sorcom
