// The synth's controls: master volume, tuning, the reverb and chorus of the synth and of
// its daughterboard, the daughterboard's effects presets, program changes and audition.
// The synth answers for its volume, tuning and presets; what it cannot be asked for (the
// send levels and the daughterboard's effects preset) is kept as last set, in a small
// file of the state directory, so every program of the user and a page opened later show
// it ("not set yet" until something sets it).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace sorcom_tool::core {

inline constexpr int16_t kAllChannels = 16;

enum class Effect { kReverb, kChorus, kDaughterReverb, kDaughterChorus };

struct KeptLevels {
  std::array<std::optional<int>, 16> reverb{}, chorus{};  // channels 1-16
  std::optional<int> daughter_reverb, daughter_chorus, daughter_fx;
};

class KeptControls {
 public:
  // `directory` "" keeps nothing.
  explicit KeptControls(std::string directory) : directory_(std::move(directory)) {}
  KeptLevels Read(int16_t synth) const;
  // Keeps a level (channel 0-15, kAllChannels for all; ignored for the daughterboard).
  void KeepLevel(int16_t synth, Effect effect, int16_t channel, int level) const;
  void KeepDaughterFx(int16_t synth, int preset) const;
  std::string File() const;

 private:
  template <typename F>
  void Change(int16_t synth, F change) const;
  std::string directory_;
};

void SetVolume(int16_t synth, int level);
void SetTuning(int16_t synth, int16_t channel, int cents);
// Sends the level and keeps it in `kept` (null: not kept).
void SetLevel(int16_t synth, Effect effect, int16_t channel, int level, const KeptControls* kept);
void SetPreset(int16_t synth, Effect effect, int preset);
int GetPreset(int16_t synth, Effect effect);
void SetDaughterFx(int16_t synth, int preset, const KeptControls* kept);
void SendProgramChange(int16_t synth, int16_t channel, int program);
// Auditioning: switched on or off (returns whether it was on), or routed to `synth`.
bool EnableAudition(bool on);
void RouteAudition(int16_t synth);

}  // namespace sorcom_tool::core
