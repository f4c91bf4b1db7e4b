// See midi_port_map.h.
#include "platform/midi/midi_port_map.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/ascii.h"
#include "platform/files/paths.h"

namespace sorcom {
namespace {

// The result is a view into the caller's text and lives no longer than it. Dropping '\r' lets
// files with CRLF line ends parse, as lines are split at '\n' alone.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string MidiPortMap::Rename(std::initializer_list<std::string_view> names,
                                std::string fallback) const {
  // The order of `names` outranks the file's order; among entries for the same name, the first in
  // the file wins.
  for (std::string_view name : names) {
    for (const auto& [from, to] : renames) {
      if (EqualsNoCase(from, name)) return to;
    }
  }
  return fallback;
}

std::optional<std::string> MidiPortMap::JackLimitsOf(
    std::initializer_list<std::string_view> groups) const {
  for (std::string_view group : groups) {
    for (const auto& [from, to] : jack_limits) {
      if (EqualsNoCase(from, group)) return to;
    }
  }
  return std::nullopt;
}

MidiPortMap ParseMidiPortMap(std::string_view text) {
  MidiPortMap map;
  MidiPortMap::Entries* section = nullptr;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      const std::string_view name =
          Trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
      section = EqualsNoCase(name, "Port Names")    ? &map.renames
                : EqualsNoCase(name, "Raw Outputs") ? &map.raw_outputs
                : EqualsNoCase(name, "Raw Inputs")  ? &map.raw_inputs
                : EqualsNoCase(name, "JACK Limits") ? &map.jack_limits
                                                    : nullptr;
      continue;
    }
    const size_t equals = line.find('=');
    if (section == nullptr || equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    if (key.empty() || value.empty()) continue;
    section->emplace_back(std::string(key), std::string(value));
  }
  return map;
}

MidiPortMap ReadMidiPortMap(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return ParseMidiPortMap(text.str());
}

std::string MidiPortMapPath(const std::string& module_directory) {
  if (const char* set = std::getenv("SORCOM_MIDI_MAP"); set != nullptr && *set != '\0') return set;
  if (module_directory.empty()) return {};
  return JoinPath(module_directory, "sorcom-midi.ini");
}

}  // namespace sorcom
