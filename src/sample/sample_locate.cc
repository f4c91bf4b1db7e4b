// See sample_locate.h.
#include "sample/sample_locate.h"

#include "base/ascii.h"
#include "frame/app.h"
#include "platform/files/paths.h"
#include "sample/choose_wave.h"

namespace sorcom {
namespace {

// The form in which two directories compare: host separators, lower case.
std::string DirectoryKey(std::string_view dir) { return AsciiLowerCopy(ToHostPath(dir)); }

}  // namespace

std::string DirectoryPart(std::string_view path) {
  const size_t last = path.find_last_of("\\/");
  // The separator stays on, so a file name can be appended directly: "snd/a.wav" gives "snd/",
  // while "a.wav" gives an empty string.
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

void SearchDirectories::Add(std::string_view path) {
  std::string dir = DirectoryPart(path);
  if (dir.empty()) return;
  const std::string key = DirectoryKey(dir);
  for (const std::string& entry : entries_) {
    // Only the comparison uses the folded form; the list keeps the spelling added first, so "Snd\"
    // followed by "snd/" leaves "Snd\" alone.
    if (DirectoryKey(entry) == key) return;
  }
  entries_.push_back(std::move(dir));
}

void AddSearchDirectory(std::string_view path, SearchDirectories& list) { list.Add(path); }

bool LocateSampleFile(CSorcomApp& app, std::string& path, SearchDirectories& list,
                      std::string_view file_name) {
  // Cleared first so that both false returns leave it empty. The name is read afterwards, so
  // file_name must not view the characters of path.
  path.clear();
  Platform& platform = app.platform();
  if (!file_name.empty() && platform.FileExists(file_name)) {
    path = std::string(file_name);
    return true;
  }
  const std::string base = LastPathComponent(file_name);
  if (!base.empty()) {
    for (const std::string& dir : list.entries()) {
      const std::string candidate = dir + base;
      if (platform.FileExists(candidate)) {
        path = candidate;
        return true;
      }
    }
  }
  // An empty base name skips the directory search and comes straight here.
  if (!AskForSubstituteWave(app, base)) return false;
  std::string chosen = base;
  // The dialog's start directory is the oldest entry of the list.
  const std::string start = list.entries().empty() ? std::string() : list.entries().front();
  if (!ChooseWaveFile(app, chosen, start)) return false;
  // Later lookups with this list then find files beside the chosen one without asking.
  list.Add(chosen);
  path = chosen;
  return true;
}

}  // namespace sorcom
