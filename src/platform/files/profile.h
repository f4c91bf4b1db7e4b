// Settings files in the Windows private-profile format, on a file given by its full path.
// The library and another program share sorcom.ini, so the rules are the ones that
// program expects: "[section]" lines open sections, "key=value" lines hold values,
// section and key names match without regard to ASCII case, blanks around names and
// values (in the file and in the names asked for) are ignored, the first matching section
// and the first matching key in it win, and lines starting with ';' are comments. Lines
// may end in "\r\n" or "\n".
//
// A missing file or key reads as the default. A write edits only the line concerned:
// every other line (comments, blank lines, lines it does not understand) is kept byte for
// byte, and lines it adds end the way the file's lines already end ("\n" in a new file).
// A write replaces the file atomically (a temporary file in the same directory renamed
// over it), so readers never see half a file. The file written is the one reading finds,
// whatever the spelling of its name (SORCOM.INI stays one file). Writers in other
// processes are kept apart by an advisory lock on a companion file (platform/files/file_lock.h),
// held across reading, editing and renaming; reads take it shared.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorcom {

class FileSystem;

// The key's value read as decimal text: optional leading blanks, an optional sign, then
// digits up to the first non-digit ("12abc" -> 12, "abc" and "" -> 0), saturated to the
// range of int. A missing key gives default_value.
int ProfileGetInt(const std::string& path, std::string_view section, std::string_view key,
                  int default_value);

// The key's value with surrounding blanks removed and then one pair of matching quotes
// around it (double or single), or default_value when the key is missing. An existing key
// with an empty value gives "". ProfileGetInt reads the same unquoted value.
std::string ProfileGetString(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view default_value);

// Sets the key to `value`: in place when the key exists, else as a new line after the last
// key line of the section (after the "[section]" line when it has none), else as a new
// section at the end of the file. The file and its directory are created when missing.
// A null value deletes the key's line; a missing key, section or file then leaves
// everything untouched and counts as success. Returns false when the file could not be
// read or written, or when a name or the value holds a line break.
bool ProfileWriteString(const std::string& path, std::string_view section, std::string_view key,
                        const char* value);

// The same, with the files opened through `files` (a platform's file layer, which tests
// may fault); the forms above use the default file system. A file that cannot be read
// whole (a read error, or one that ends before its size) reads as defaults and is never
// written over.
int ProfileGetInt(FileSystem& files, const std::string& path, std::string_view section,
                  std::string_view key, int default_value);
std::string ProfileGetString(FileSystem& files, const std::string& path, std::string_view section,
                             std::string_view key, std::string_view default_value);
bool ProfileWriteString(FileSystem& files, const std::string& path, std::string_view section,
                        std::string_view key, const char* value);

// Why this thread's last settings write that failed did ("PATH: the cause"), forgotten
// once taken; nothing when none failed since it was last taken.
std::optional<std::string> TakeProfileWriteFailure();

}  // namespace sorcom
