// File names people can read, made from names that come from elsewhere (a page, another
// system's path). The library names a program and its keymap after the first 16 bytes of
// the file's name, so the name a file is kept under is that name as far as a file system
// and the record allow: letters of every script kept (UTF-8), what a path or a terminal
// would take as a command (separators, control characters, bytes that are no UTF-8)
// replaced by '_', and the first 16 bytes ending on a whole character, so the record holds
// no broken one.
#pragma once

#include <string>

namespace sorcom_tool::core {

// The bytes of a program's or keymap's name the library takes from a file name.
inline constexpr size_t kRecordNameBytes = 16;

// `name`'s last path component (either separator), made readable as above, without
// leading dots or blanks, at most 120 bytes; `extension` (".wav") replaces its own
// extension when given. "upload" + extension for a name with nothing left.
std::string ReadableName(const std::string& name, const std::string& extension = "");

}  // namespace sorcom_tool::core
