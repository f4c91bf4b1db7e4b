// See profile.h.
#include "platform/files/profile.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/ascii.h"
#include "platform/files/byte_file.h"
#include "platform/files/file_lock.h"
#include "platform/files/file_system.h"
#include "platform/files/paths.h"
#include "platform/files/replace_file.h"

namespace sorcom {
namespace {

// One line of the file: its text and the line ending that followed it ("" for a last line
// without one). Writing text + ending back gives the original bytes.
struct Line {
  std::string text;
  std::string ending;
};

struct Profile {
  std::vector<Line> lines;
  std::string eol = "\n";             // the ending of added lines
  std::optional<std::string> loaded;  // the file's bytes as read, when it was there
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The section name of a "[name]" line (up to ']' or the end of the line), or nullopt.
std::optional<std::string_view> SectionName(std::string_view text) {
  const std::string_view t = Trim(text);
  if (t.empty() || t.front() != '[') return std::nullopt;
  const std::string_view inner = t.substr(1);
  return Trim(inner.substr(0, inner.find(']')));
}

// The position of the '=' of a key line, or npos for section, comment and other lines.
size_t KeyLineEquals(std::string_view text) {
  const std::string_view t = Trim(text);
  if (t.empty() || t.front() == ';' || t.front() == '[') return std::string_view::npos;
  return text.find('=');
}

bool KeyMatches(std::string_view text, std::string_view key) {
  const size_t eq = KeyLineEquals(text);
  return eq != std::string_view::npos && EqualsNoCase(Trim(text.substr(0, eq)), key);
}

// A value in one pair of matching quotes (double or single) reads without them, as the
// platform's profile readers did: "5" reads 5, "a b " keeps its inner blanks.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

enum class LoadResult { kLoaded, kMissing, kFailed };

LoadResult Load(FileSystem& files, const std::string& path, Profile* profile,
                FileError* cause = nullptr) {
  FileError error = FileError::kNone;
  auto failed = [&](FileError e) {
    if (cause != nullptr) *cause = e;
    return LoadResult::kFailed;
  };
  std::unique_ptr<ByteFile> file = files.Open(path, &error);
  if (!file) return error == FileError::kNotFound ? LoadResult::kMissing : failed(error);
  const int64_t size = file->Size();
  std::string content;
  char buffer[4096];
  size_t got = 0;
  do {
    if (!file->Read(buffer, sizeof buffer, &got, &error)) return failed(error);
    content.append(buffer, got);
  } while (got != 0);
  // A file that ends before the size it had when opened was not read whole; a write
  // based on it would lose the rest.
  if (size < 0 || content.size() < static_cast<uint64_t>(size)) {
    return failed(FileError::kEndOfFile);
  }

  size_t start = 0;
  bool eol_known = false;
  while (start < content.size()) {
    const size_t nl = content.find('\n', start);
    Line line;
    if (nl == std::string::npos) {
      line.text = content.substr(start);
      start = content.size();
    } else {
      const bool crlf = nl > start && content[nl - 1] == '\r';
      line.text = content.substr(start, nl - start - (crlf ? 1 : 0));
      line.ending = crlf ? "\r\n" : "\n";
      if (!eol_known) {
        profile->eol = line.ending;
        eol_known = true;
      }
      start = nl + 1;
    }
    profile->lines.push_back(std::move(line));
  }
  profile->loaded = std::move(content);
  return LoadResult::kLoaded;
}

// Index of the first line "[section]" matching, or npos.
size_t FindSection(const Profile& profile, std::string_view section) {
  section = Trim(section);
  for (size_t i = 0; i < profile.lines.size(); ++i) {
    const auto name = SectionName(profile.lines[i].text);
    if (name && EqualsNoCase(*name, section)) return i;
  }
  return std::string::npos;
}

// One past the last line of the section whose header is at `header`.
size_t SectionEnd(const Profile& profile, size_t header) {
  size_t i = header + 1;
  while (i < profile.lines.size() && !SectionName(profile.lines[i].text)) ++i;
  return i;
}

// Index of the first line of the first matching section holding the key, or npos.
size_t FindKey(const Profile& profile, std::string_view section, std::string_view key) {
  const size_t header = FindSection(profile, section);
  if (header == std::string::npos) return std::string::npos;
  const size_t end = SectionEnd(profile, header);
  key = Trim(key);
  for (size_t i = header + 1; i < end; ++i) {
    if (KeyMatches(profile.lines[i].text, key)) return i;
  }
  return std::string::npos;
}

std::optional<std::string> Lookup(FileSystem& files, const std::string& path,
                                  std::string_view section, std::string_view key) {
  Profile profile;
  {
    const FileLock lock(path, FileLock::kShared);
    if (Load(files, path, &profile) != LoadResult::kLoaded) return std::nullopt;
  }
  const size_t at = FindKey(profile, section, key);
  if (at == std::string::npos) return std::nullopt;
  const std::string& text = profile.lines[at].text;
  return std::string(Unquote(Trim(std::string_view(text).substr(KeyLineEquals(text) + 1))));
}

void InsertLine(Profile* profile, size_t at, std::string text) {
  // The line before a line added at the end may have had no ending.
  if (at > 0 && profile->lines[at - 1].ending.empty()) profile->lines[at - 1].ending = profile->eol;
  profile->lines.insert(profile->lines.begin() + static_cast<std::ptrdiff_t>(at),
                        Line{std::move(text), profile->eol});
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Writes the profile in place of the file at `path`, atomically.
bool Save(FileSystem& files, const std::string& path, const Profile& profile, FileError* cause) {
  std::string content;
  for (const Line& line : profile.lines) {
    content += line.text;
    content += line.ending;
  }
  // A file that already holds exactly these bytes (a value written again as it was) is
  // left alone: replacing it would change nothing but cost a sync to the disk.
  if (profile.loaded && *profile.loaded == content) return true;
  return ReplaceFileContents(files, path, content.data(), content.size(), cause);
}

// Loads the file at `path`, sets or deletes the key and saves it; the caller holds the lock.
bool EditAndSave(FileSystem& files, const std::string& path, std::string_view section,
                 std::string_view key, const char* value, FileError* cause) {
  Profile profile;
  const LoadResult loaded = Load(files, path, &profile, cause);
  if (loaded == LoadResult::kFailed) return false;

  const size_t at = FindKey(profile, section, key);
  if (value == nullptr) {
    if (at == std::string::npos) return true;
    profile.lines.erase(profile.lines.begin() + static_cast<std::ptrdiff_t>(at));
    return Save(files, path, profile, cause);
  }

  if (at != std::string::npos) {
    // Keep the key as spelled and the blanks after '='; only the value changes.
    std::string& text = profile.lines[at].text;
    size_t value_start = KeyLineEquals(text) + 1;
    while (value_start < text.size() && (text[value_start] == ' ' || text[value_start] == '\t')) {
      ++value_start;
    }
    text = text.substr(0, value_start) + value;
    return Save(files, path, profile, cause);
  }

  const std::string key_line = std::string(key) + "=" + value;
  const size_t header = FindSection(profile, section);
  if (header == std::string::npos) {
    InsertLine(&profile, profile.lines.size(), "[" + std::string(section) + "]");
    InsertLine(&profile, profile.lines.size(), key_line);
    return Save(files, path, profile, cause);
  }
  size_t insert_at = header + 1;
  const size_t end = SectionEnd(profile, header);
  for (size_t i = header + 1; i < end; ++i) {
    if (KeyLineEquals(profile.lines[i].text) != std::string::npos) insert_at = i + 1;
  }
  InsertLine(&profile, insert_at, key_line);
  return Save(files, path, profile, cause);
}

// The failure of this thread's last settings write that failed, until it is taken.
thread_local std::optional<std::string> t_write_failure;

bool WriteProfile(FileSystem& files, const std::string& path, std::string_view section,
                  std::string_view key, const char* value, FileError* cause) {
  if (HasLineBreak(section) || HasLineBreak(key) || (value != nullptr && HasLineBreak(value))) {
    *cause = FileError::kGeneric;
    return false;
  }
  section = Trim(section);
  key = Trim(key);
  if (value == nullptr && ResolveExistingPath(path).empty()) return true;  // nothing to delete
  const std::filesystem::path dir = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!dir.empty()) {
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      *cause = FileErrorFromErrno(ec.value());
      return false;
    }
  }
  // Held across reading, editing and replacing, so that a writer in another process
  // cannot replace the file in between and have its keys lost.
  const FileLock lock(path, FileLock::kExclusive);
  if (!lock.held()) {
    *cause = FileErrorFromErrno(errno);
    return false;
  }
  // The file as reading finds it, whatever the spelling of its name: writing it under
  // the name as given would fork it into two files.
  std::string resolved = ResolveExistingPath(path);
  const std::string& target = resolved.empty() ? path : resolved;
  return EditAndSave(files, target, section, key, value, cause);
}

}  // namespace

int ProfileGetInt(FileSystem& files, const std::string& path, std::string_view section,
                  std::string_view key, int default_value) {
  const std::optional<std::string> value = Lookup(files, path, section, key);
  if (!value) return default_value;
  std::string_view text = *value;
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  long long magnitude = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > static_cast<long long>(INT_MAX) + 1)
      magnitude = static_cast<long long>(INT_MAX) + 1;
  }
  const long long signed_value = negative ? -magnitude : magnitude;
  if (signed_value > INT_MAX) return INT_MAX;
  return static_cast<int>(signed_value);
}

std::string ProfileGetString(FileSystem& files, const std::string& path, std::string_view section,
                             std::string_view key, std::string_view default_value) {
  std::optional<std::string> value = Lookup(files, path, section, key);
  return value ? std::move(*value) : std::string(default_value);
}

bool ProfileWriteString(FileSystem& files, const std::string& path, std::string_view section,
                        std::string_view key, const char* value) {
  FileError cause = FileError::kGeneric;
  if (WriteProfile(files, path, section, key, value, &cause)) return true;
  t_write_failure = path + ": " + FileErrorText(cause);
  return false;
}

std::optional<std::string> TakeProfileWriteFailure() {
  std::optional<std::string> failure = std::move(t_write_failure);
  t_write_failure.reset();
  return failure;
}

int ProfileGetInt(const std::string& path, std::string_view section, std::string_view key,
                  int default_value) {
  return ProfileGetInt(DefaultFileSystem(), path, section, key, default_value);
}

std::string ProfileGetString(const std::string& path, std::string_view section,
                             std::string_view key, std::string_view default_value) {
  return ProfileGetString(DefaultFileSystem(), path, section, key, default_value);
}

bool ProfileWriteString(const std::string& path, std::string_view section, std::string_view key,
                        const char* value) {
  return ProfileWriteString(DefaultFileSystem(), path, section, key, value);
}

}  // namespace sorcom
