// Readable file names (see readable_name.h).
#include "readable_name.h"

#include <vector>

namespace sorcom_tool::core {
namespace {

constexpr size_t kMostBytes = 120;

// The length of the UTF-8 character starting at s[i] (0 when none starts there).
size_t CharLength(const std::string& s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t n = 0;
  unsigned min = 0;
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) {
    n = 2;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4;
    min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  unsigned code = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

// The characters of `s`, each a whole UTF-8 sequence or a replacement '_'.
std::vector<std::string> Characters(const std::string& s) {
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const size_t n = CharLength(s, i);
    const auto c = static_cast<unsigned char>(s[i]);
    if (n == 0 || c < 0x20 || c == 0x7F) {
      out.emplace_back("_");
      i += n == 0 ? 1 : n;
      continue;
    }
    // C1 controls (U+0080-U+009F) are no more readable than C0 ones.
    if (n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
      out.emplace_back("_");
      i += 2;
      continue;
    }
    out.push_back(s.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

std::string ReadableName(const std::string& name, const std::string& extension) {
  std::string base = name;
  const size_t slash = base.find_last_of("/\\");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  std::vector<std::string> chars = Characters(base);
  while (!chars.empty() && (chars.front() == "." || chars.front() == " "))
    chars.erase(chars.begin());
  if (!extension.empty()) {
    // The stem only: its own extension goes.
    for (size_t i = chars.size(); i > 0; --i) {
      if (chars[i - 1] == ".") {
        if (i > 1) chars.resize(i - 1);
        break;
      }
    }
  }
  while (!chars.empty() && chars.back() == " ") chars.pop_back();
  std::string ext = extension;
  // The extension is never part of what a stem gives up, and no name is left empty.
  if (chars.empty()) chars = {"u", "p", "l", "o", "a", "d"};
  // A character straddling the 16th byte would be cut in half in the record: it goes, and
  // so on until the cut falls between two characters.
  for (;;) {
    size_t at = 0, straddling = chars.size();
    for (size_t i = 0; i < chars.size(); ++i) {
      if (at < kRecordNameBytes && at + chars[i].size() > kRecordNameBytes) straddling = i;
      at += chars[i].size();
    }
    if (straddling == chars.size() || chars.size() == 1) break;
    chars.erase(chars.begin() + static_cast<std::ptrdiff_t>(straddling));
  }
  std::string out;
  for (const std::string& c : chars) {
    if (out.size() + c.size() + ext.size() > kMostBytes) break;
    out += c;
  }
  return out + ext;
}

}  // namespace sorcom_tool::core
