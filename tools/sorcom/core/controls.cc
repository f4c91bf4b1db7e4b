// Control setters and the kept levels (see controls.h).
#include "controls.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "failure.h"
#include "platform/files/file_system.h"
#include "platform/files/replace_file.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool::core {
namespace {

// Runs `set`, a control whose value the library also saves in its settings: a save that
// failed is the caller's failure (the synth has the value, the settings do not).
template <typename Set>
void SetAndSave(const std::string& what, Set set) {
  SorcomTakeSettingsFailure(nullptr, 0);  // an earlier failure is not this one's
  set();
  char reason[1024] = {};
  if (SorcomTakeSettingsFailure(reason, sizeof reason) > 0) {
    throw Failure("the " + what + " is set, but it could not be saved: " + reason);
  }
}

const char* PresetName(Effect effect) {
  switch (effect) {
    case Effect::kReverb:
      return "reverb preset";
    case Effect::kChorus:
      return "chorus preset";
    case Effect::kDaughterReverb:
      return "daughterboard reverb preset";
    case Effect::kDaughterChorus:
      break;
  }
  return "daughterboard chorus preset";
}

constexpr size_t kLargestFile = 64 * 1024;
constexpr int kSynths = 4;

// One line per synth and value: "synth.key value", e.g. "0.reverb.3 64", "1.fx 2".
using Lines = std::vector<std::pair<std::string, int>>;

Lines ReadLines(const std::string& path) {
  Lines lines;
  std::ifstream in(path);
  std::string line;
  size_t read = 0;
  while (std::getline(in, line)) {
    read += line.size() + 1;
    if (read > kLargestFile) break;
    std::istringstream words(line);
    std::string key;
    int value = 0;
    if (!(words >> key >> value) || value < 0 || value > 127) continue;
    lines.emplace_back(key, value);
  }
  return lines;
}

std::string Key(int16_t synth, const std::string& what) {
  return std::to_string(synth) + "." + what;
}

const char* EffectKey(Effect e) {
  switch (e) {
    case Effect::kReverb:
      return "reverb";
    case Effect::kChorus:
      return "chorus";
    case Effect::kDaughterReverb:
      return "db_reverb";
    case Effect::kDaughterChorus:
      break;
  }
  return "db_chorus";
}

}  // namespace

std::string KeptControls::File() const {
  return directory_.empty() ? "" : directory_ + "/controls";
}

KeptLevels KeptControls::Read(int16_t synth) const {
  KeptLevels k;
  if (directory_.empty() || synth < 0 || synth >= kSynths) return k;
  for (const auto& [key, value] : ReadLines(File())) {
    const std::string prefix = Key(synth, "");
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string what = key.substr(prefix.size());
    for (const char* effect : {"reverb", "chorus"}) {
      const std::string e = std::string(effect) + ".";
      if (what.compare(0, e.size(), e) != 0) continue;
      const std::string channel = what.substr(e.size());
      int c = 0;
      if (std::sscanf(channel.c_str(), "%d", &c) == 1 && c >= 1 && c <= 16 &&
          channel == std::to_string(c)) {
        (effect[0] == 'r' ? k.reverb : k.chorus)[static_cast<size_t>(c - 1)] = value;
      }
    }
    if (what == "db_reverb") k.daughter_reverb = value;
    if (what == "db_chorus") k.daughter_chorus = value;
    if (what == "db_fx") k.daughter_fx = value;
  }
  return k;
}

template <typename F>
void KeptControls::Change(int16_t synth, F change) const {
  if (directory_.empty() || synth < 0 || synth >= kSynths) return;
  Lines lines = ReadLines(File());
  change(lines);
  std::string text;
  for (const auto& [key, value] : lines) text += key + " " + std::to_string(value) + "\n";
  sorcom::FileError error = sorcom::FileError::kNone;
  // Keeping a level is a convenience: a state directory that cannot be written loses it.
  sorcom::ReplaceFileContents(sorcom::DefaultFileSystem(), File(), text.data(), text.size(),
                              &error);
}

void KeptControls::KeepLevel(int16_t synth, Effect effect, int16_t channel, int level) const {
  std::vector<std::string> keys;
  if (effect == Effect::kDaughterReverb || effect == Effect::kDaughterChorus) {
    keys.push_back(Key(synth, EffectKey(effect)));
  } else {
    for (int c = 0; c < 16; ++c) {
      if (channel == kAllChannels || channel == c)
        keys.push_back(Key(synth, std::string(EffectKey(effect)) + "." + std::to_string(c + 1)));
    }
  }
  Change(synth, [&](Lines& lines) {
    for (const std::string& key : keys) {
      bool found = false;
      for (auto& [k, v] : lines) {
        if (k == key) {
          v = level;
          found = true;
        }
      }
      if (!found) lines.emplace_back(key, level);
    }
  });
}

void KeptControls::KeepDaughterFx(int16_t synth, int preset) const {
  const std::string key = Key(synth, "db_fx");
  Change(synth, [&](Lines& lines) {
    for (auto& [k, v] : lines) {
      if (k == key) {
        v = preset;
        return;
      }
    }
    lines.emplace_back(key, preset);
  });
}

void SetVolume(int16_t synth, int level) {
  SORCOMSETSYNTHVOLUME(synth, static_cast<int16_t>(level));
}

void SetTuning(int16_t synth, int16_t channel, int cents) {
  SORCOMSETTUNING(synth, channel, static_cast<int16_t>(cents));
}

void SetLevel(int16_t synth, Effect effect, int16_t channel, int level, const KeptControls* kept) {
  const auto l = static_cast<int16_t>(level);
  switch (effect) {
    case Effect::kReverb:
      SORCOMSETREVERBLEVEL(synth, channel, l);
      break;
    case Effect::kChorus:
      SORCOMSETCHORUSLEVEL(synth, channel, l);
      break;
    case Effect::kDaughterReverb:
      SORCOMSETDAUGHTERBOARDREVERBLEVEL(synth, l);
      break;
    case Effect::kDaughterChorus:
      SORCOMSETDAUGHTERBOARDCHORUSLEVEL(synth, l);
      break;
  }
  if (kept != nullptr) kept->KeepLevel(synth, effect, channel, level);
}

void SetPreset(int16_t synth, Effect effect, int preset) {
  const auto p = static_cast<int16_t>(preset);
  SetAndSave(PresetName(effect), [&] {
    switch (effect) {
      case Effect::kReverb:
        SORCOMSETREVERBPRESET(synth, p);
        break;
      case Effect::kChorus:
        SORCOMSETCHORUSPRESET(synth, p);
        break;
      case Effect::kDaughterReverb:
        SORCOMSETDAUGHTERBOARDREVERBPRESET(synth, p);
        break;
      case Effect::kDaughterChorus:
        SORCOMSETDAUGHTERBOARDCHORUSPRESET(synth, p);
        break;
    }
  });
}

int GetPreset(int16_t synth, Effect effect) {
  switch (effect) {
    case Effect::kReverb:
      return SORCOMGETREVERBPRESET(synth);
    case Effect::kChorus:
      return SORCOMGETCHORUSPRESET(synth);
    case Effect::kDaughterReverb:
      return SORCOMGETDAUGHTERBOARDREVERBPRESET(synth);
    case Effect::kDaughterChorus:
      break;
  }
  return SORCOMGETDAUGHTERBOARDCHORUSPRESET(synth);
}

void SetDaughterFx(int16_t synth, int preset, const KeptControls* kept) {
  SetAndSave("daughterboard effects preset",
             [&] { SORCOMSETDAUGHTERBOARDFXPRESET(synth, static_cast<int16_t>(preset)); });
  if (kept != nullptr) kept->KeepDaughterFx(synth, preset);
}

void SendProgramChange(int16_t synth, int16_t channel, int program) {
  SORCOMSENDPROGRAMCHANGE(synth, channel, static_cast<int16_t>(program));
}

bool EnableAudition(bool on) { return SORCOMENABLEAUDITION(on ? 1 : 0) != 0; }

void RouteAudition(int16_t synth) { SORCOMSELECTAUDITIONOUTPUT(synth); }

}  // namespace sorcom_tool::core
