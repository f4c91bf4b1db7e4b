// Directories and file paths. The "Windows directory" (where sorcom.ini lives) and the
// library's own directory (where ROM.SBF is looked for) are found from the environment
// and the loaded module. Stored paths may come from Windows ("C:\SND\piano.wav"): they
// are split on both '\' and '/', lose their drive letter, and a file that does not exist
// as spelled is looked for without regard to case, component by component, as the
// original case-insensitive file system would have found it. Paths are built with '/'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorcom {

// $SORCOM_WINDIR when set and non-empty, else $XDG_CONFIG_HOME/sorcom (an absolute
// $XDG_CONFIG_HOME only), else $HOME/.config/sorcom; "" when none can be formed. Trailing
// slashes are removed. The directory is not created here.
std::string WindowsDirectory();

// $SORCOM_MODULE_DIR when set and non-empty, else the library's own data directory: the
// absolute directory of the loaded module holding this code (libsorcom.so, or the program
// it is linked into) when ROM.SBF is there (a build tree), else the installed data
// directory PREFIX/share/sorcom reached from it (from PREFIX/lib or
// PREFIX/libexec/sorcom) when that holds ROM.SBF, else the module's directory; "" when
// unknown. Trailing slashes are removed.
std::string ModuleDirectory();

// The absolute directory of the loaded module holding this code, whatever
// $SORCOM_MODULE_DIR says (the programs shipped with the library live there); "" when
// unknown.
std::string LoadedModuleDirectory();

// The non-empty components between '\' and '/' separators.
std::vector<std::string> SplitPath(std::string_view path);

// The text after the last '\' or '/'; the whole path when it has neither.
std::string LastPathComponent(std::string_view path);

// dir + '/' + name; no separator is added when dir is empty or already ends in one.
std::string JoinPath(std::string_view dir, std::string_view name);

// A stored path in host form: every '\' becomes '/', and a leading drive "X:" is dropped
// ("C:\SND\piano.wav" -> "/SND/piano.wav", "sub\x.wav" -> "sub/x.wav").
std::string ToHostPath(std::string_view path);

// The path under which the file (anything but a directory) exists: ToHostPath(path) when
// that exists, else the path whose components were each matched without regard to case
// (ASCII) in their directory; "" when no such file exists. Relative paths stay relative
// to the current directory.
std::string ResolveExistingPath(std::string_view path);

// Where a file named by a stored path is to be written: the existing file as
// ResolveExistingPath finds it; else the path in host form whose directory components
// were each matched without regard to case, when that directory exists; else
// ToHostPath(path). "" for an empty path.
std::string ResolveWritePath(std::string_view path);

// Deletes the file found by ResolveExistingPath. False when there is no such file or it
// could not be deleted.
bool RemoveFile(std::string_view path);

}  // namespace sorcom
