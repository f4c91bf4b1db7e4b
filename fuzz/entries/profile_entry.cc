// The settings-file reader and writer on an arbitrary file. The input is
//   <n> <n operation bytes> <file contents>
// Each operation byte picks an operation (read a string, read an integer, write a
// value, write a number, delete a key) and the section, key and value it uses, from
// fixed names and from the names found in the file itself. What must hold: a write of a
// plain value under plain names (letters, digits, inner blanks) that reports success
// reads back as written, a written number reads back as that number, and a write that
// fails leaves the file's bytes as they were.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/write_scratch.h"
#include "platform/files/profile.h"

namespace sorcom::fuzz {
namespace {

const char* const kFixedSections[] = {"Sorcom", "Timeouts", "sorcom", "Synths Found", ""};
const char* const kFixedKeys[] = {"Patch Delay", "Reverb Preset", "DMQ Pro Main Synth Out 1",
                                  "Dirty", ""};
const char* const kFixedValues[] = {"",     "5",         "\"5\"",  "two words",
                                    "a\nb", "  padded ", "-12abc", "x=y;z"};
const int kFixedNumbers[] = {0, 1, -1, 2147483647, -2147483647 - 1, 10000};

bool IsPlainChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '_' || c == '.' || c == '-';
}

// Names and values that any profile reader takes back as written.
bool IsPlain(std::string_view s, bool allow_empty) {
  if (s.empty()) return allow_empty;
  if (s.front() == ' ' || s.back() == ' ') return false;
  for (char c : s) {
    if (!IsPlainChar(c)) return false;
  }
  return true;
}

// Section names ("[name]") and key names ("name=") that occur in the contents.
void CollectNames(std::string_view contents, std::vector<std::string>* sections,
                  std::vector<std::string>* keys, std::vector<std::string>* values) {
  size_t start = 0;
  while (start < contents.size()) {
    size_t end = contents.find('\n', start);
    if (end == std::string_view::npos) end = contents.size();
    std::string_view line = contents.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t open = line.find('[');
    const size_t close = line.find(']');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
      sections->emplace_back(line.substr(open + 1, close - open - 1));
    }
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos) {
      keys->emplace_back(line.substr(0, eq));
      values->emplace_back(line.substr(eq + 1));
    }
    start = end + 1;
  }
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <typename T, size_t N>
std::vector<std::string> WithFixed(const T (&fixed)[N], std::vector<std::string> found) {
  std::vector<std::string> all(std::begin(fixed), std::end(fixed));
  all.insert(all.end(), found.begin(), found.end());
  return all;
}

}  // namespace

int FuzzProfile(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t count = std::min<size_t>(data[0] % 16, size - 1);
  const uint8_t* ops = data + 1;
  const uint8_t* contents = ops + count;
  const size_t contents_size = size - 1 - count;
  const std::string path = WriteScratchFile("sorcom.ini", contents, contents_size);
  // The first operation byte's top bit: start from no file at all.
  if (count > 0 && (ops[0] & 0x80) != 0) unlink(path.c_str());

  std::vector<std::string> found_sections, found_keys, found_values;
  CollectNames(std::string_view(reinterpret_cast<const char*>(contents), contents_size),
               &found_sections, &found_keys, &found_values);
  const auto sections = WithFixed(kFixedSections, found_sections);
  const auto keys = WithFixed(kFixedKeys, found_keys);
  const auto values = WithFixed(kFixedValues, found_values);

  for (size_t i = 0; i < count; ++i) {
    const uint8_t op = ops[i];
    // Names are picked by the operation's position as well, so that one byte reaches
    // several of them.
    const std::string& section = sections[(op >> 3) % sections.size()];
    const std::string& key = keys[((op >> 1) + i) % keys.size()];
    switch (op % 5) {
      case 0:
        ProfileGetString(path, section, key, "<default>");
        break;
      case 1:
        ProfileGetInt(path, section, key, -7);
        break;
      case 2: {
        const std::string& value = values[(op + 3 * i) % values.size()];
        const std::string before = ReadAll(path);
        const bool ok = ProfileWriteString(path, section, key, value.c_str());
        if (!ok) {
          FuzzCheck(ReadAll(path) == before, "a failed write leaves the file as it was");
        } else if (IsPlain(section, false) && IsPlain(key, false) && IsPlain(value, true)) {
          FuzzCheck(ProfileGetString(path, section, key, "<default>") == value,
                    "a written value reads back");
        }
        break;
      }
      case 3: {
        const int number = kFixedNumbers[(op + i) % std::size(kFixedNumbers)];
        const bool ok = ProfileWriteString(path, section, key, std::to_string(number).c_str());
        if (ok && IsPlain(section, false) && IsPlain(key, false)) {
          FuzzCheck(ProfileGetInt(path, section, key, -7) == number, "a written number reads back");
        }
        break;
      }
      case 4: {
        const std::string before = ReadAll(path);
        if (!ProfileWriteString(path, section, key, nullptr)) {
          FuzzCheck(ReadAll(path) == before, "a failed delete leaves the file as it was");
        }
        break;
      }
    }
  }
  return 0;
}

}  // namespace sorcom::fuzz
