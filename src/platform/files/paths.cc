// See paths.h.
#include "platform/files/paths.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "base/ascii.h"

namespace sorcom {
namespace {

// Finds the settings and data directories, and turns stored paths into ones that exist on this
// host. A stored path first goes through ToHostPath; if it does not exist as spelled, SplitPath
// cuts it up and MatchComponents walks the disk one component at a time, with FindNoCase proposing
// other spellings. ResolveWritePath and RemoveFile build on ResolveExistingPath, so writing and
// deleting settle on the file that reading finds. Nothing is cached: each call asks the
// environment and the disk again.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string EnvOrEmpty(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// A lone "/" survives, so "///" becomes "/" and not the empty string, which would mean that no
// directory is known.
std::string StripTrailingSlashes(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// A missing path is neither this nor a directory, and both tests fail for it. As stat follows
// links, a link counts as what it points to.
bool IsNonDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entries of `dir` whose names equal `name` without regard to case, in byte order,
// so the choice among several does not depend on the directory's order.
std::vector<std::string> FindNoCase(const std::string& dir, std::string_view name) {
  std::vector<std::string> matches;
  std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.empty() ? "." : dir.c_str()),
                                             &::closedir);
  if (!handle) return matches;
  while (const dirent* entry = ::readdir(handle.get())) {
    const std::string_view candidate(entry->d_name);
    if (EqualsNoCase(candidate, name)) matches.emplace_back(candidate);
  }
  std::sort(matches.begin(), matches.end());
  return matches;
}

// Anchor function whose address tells dladdr which module this code was loaded from.
void ModuleAnchor() {}

}  // namespace

std::string WindowsDirectory() {
  const std::string windir = EnvOrEmpty("SORCOM_WINDIR");
  if (!windir.empty()) return StripTrailingSlashes(windir);
  const std::string config = EnvOrEmpty("XDG_CONFIG_HOME");
  if (!config.empty() && config.front() == '/') {
    return JoinPath(StripTrailingSlashes(config), "sorcom");
  }
  const std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return JoinPath(StripTrailingSlashes(home), ".config/sorcom");
  return std::string();
}

#ifndef SORCOM_DATA_FROM_LIBDIR
// Joined to the module's directory: from /usr/lib it gives /usr/lib/../share/sorcom, which
// realpath turns into /usr/share/sorcom.
#define SORCOM_DATA_FROM_LIBDIR "../share/sorcom"
#endif
#ifndef SORCOM_DATA_FROM_LIBEXECDIR
#define SORCOM_DATA_FROM_LIBEXECDIR "../../share/sorcom"
#endif

std::string ModuleDirectory() {
  const std::string overridden = EnvOrEmpty("SORCOM_MODULE_DIR");
  if (!overridden.empty()) return StripTrailingSlashes(overridden);
  const std::string loaded = LoadedModuleDirectory();
  if (loaded.empty()) return loaded;
  const auto has_default_bank = [](const std::string& dir) {
    struct stat st {};
    return ::stat(JoinPath(dir, "ROM.SBF").c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };
  if (has_default_bank(loaded)) return loaded;
  for (const char* relative : {SORCOM_DATA_FROM_LIBDIR, SORCOM_DATA_FROM_LIBEXECDIR}) {
    const std::string data = JoinPath(loaded, relative);
    if (!has_default_bank(data)) continue;
    std::unique_ptr<char, void (*)(void*)> resolved(::realpath(data.c_str(), nullptr), &std::free);
    if (resolved) return resolved.get();
  }
  return loaded;
}

std::string LoadedModuleDirectory() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ModuleAnchor), &info) == 0 || info.dli_fname == nullptr ||
      info.dli_fname[0] == '\0') {
    return std::string();
  }
  std::unique_ptr<char, void (*)(void*)> resolved(::realpath(info.dli_fname, nullptr), &std::free);
  if (!resolved) return std::string();
  const std::string file(resolved.get());
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : file.substr(0, slash);
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Running one step past the end closes the last component as a separator would. "/SND//a.wav"
  // gives "SND" and "a.wav": the leading slash is lost, so callers must note beforehand whether
  // the path was absolute.
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (i > start) parts.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string LastPathComponent(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string JoinPath(std::string_view dir, std::string_view name) {
  std::string joined(dir);
  if (!joined.empty() && !IsSeparator(joined.back())) joined += '/';
  joined += name;
  return joined;
}

std::string ToHostPath(std::string_view path) {
  // Only the two characters of the drive go, so "C:a.wav" becomes the relative "a.wav".
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    path.remove_prefix(2);
  }
  std::string host(path);
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

namespace {

// The existing path whose components match `parts` without regard to case where the
// spelled one is missing; the last component must be a directory when `last_is_dir`,
// anything else otherwise. "" when there is none.
std::string MatchComponents(const std::vector<std::string>& parts, bool absolute,
                            bool last_is_dir) {
  std::string current = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    // Every component but the last must be a directory.
    const bool want_dir = i + 1 < parts.size() || last_is_dir;
    auto fits = [want_dir](const std::string& candidate) {
      return want_dir ? IsDirectory(candidate) : IsNonDirectory(candidate);
    };
    // The spelled name is tried first, so it wins over variants differing in case. With only
    // /snd/Piano.wav on disk, "/SND/piano.wav" becomes "/snd" and then "/snd/Piano.wav". A choice
    // is final: later components do not reopen it.
    std::string next = JoinPath(current, parts[i]);
    if (!fits(next)) {
      next.clear();
      if (parts[i] != "." && parts[i] != "..") {
        for (const std::string& match : FindNoCase(current, parts[i])) {
          std::string candidate = JoinPath(current, match);
          if (fits(candidate)) {
            next = std::move(candidate);
            break;
          }
        }
      }
      if (next.empty()) return std::string();
    }
    current = std::move(next);
  }
  return current;
}

}  // namespace

std::string ResolveExistingPath(std::string_view path) {
  const std::string host = ToHostPath(path);
  if (host.empty()) return std::string();
  if (IsNonDirectory(host)) return host;
  const std::vector<std::string> parts = SplitPath(host);
  if (parts.empty()) return std::string();
  return MatchComponents(parts, host.front() == '/', false);
}

std::string ResolveWritePath(std::string_view path) {
  const std::string host = ToHostPath(path);
  if (host.empty()) return std::string();
  const std::string existing = ResolveExistingPath(path);
  if (!existing.empty()) return existing;
  std::vector<std::string> parts = SplitPath(host);
  // A single component has no directory part to match, and a trailing slash leaves no file name to
  // add, so both are returned in host form.
  if (parts.size() < 2 || host.back() == '/') return host;
  const std::string name = parts.back();
  parts.pop_back();
  // Only the directories are matched; the new file keeps its spelling. With /snd on disk,
  // "C:\SND\New.wav" is written to "/snd/New.wav".
  const std::string dir = MatchComponents(parts, host.front() == '/', true);
  return dir.empty() ? host : JoinPath(dir, name);
}

bool RemoveFile(std::string_view path) {
  const std::string existing = ResolveExistingPath(path);
  // If the path found is a symbolic link, unlink removes the link and leaves its target.
  return !existing.empty() && ::unlink(existing.c_str()) == 0;
}

}  // namespace sorcom
