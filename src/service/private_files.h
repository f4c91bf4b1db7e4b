// Files and directories of a state only its user may read: a state directory is made
// with mode 0700, and a file the keeper writes there for the first time is made empty
// with mode 0600 first, so that the file replacing it keeps that mode.
#pragma once

#include <string>

namespace sorcom::service {

// Makes `dir` and its missing parents; the last one made gets mode 0700 (an existing one
// keeps its mode). False, with the reason in `error`, when it is not a directory after.
bool MakePrivateDirectory(const std::string& dir, std::string& error);

// Makes `path` as an empty file of mode 0600 when nothing is there yet. True when a file
// is there now.
bool MakePrivateFile(const std::string& path);

}  // namespace sorcom::service
