// The synth's controls: volume, tuning, the effects' levels and presets, the
// daughterboard's effects preset, program changes and auditioning. Levels the synth
// cannot be asked for are kept as last set (core/controls.h).
#include "core/controls.h"
#include "handler_support.h"
#include "handlers.h"
#include "session.h"

namespace sorcom_panel {
namespace {

core::Effect EffectOf(const Args& a) {
  const std::string e = a.OneOf("effect", {"reverb", "chorus", "db_reverb", "db_chorus"});
  if (e == "reverb") return core::Effect::kReverb;
  if (e == "chorus") return core::Effect::kChorus;
  if (e == "db_reverb") return core::Effect::kDaughterReverb;
  return core::Effect::kDaughterChorus;
}

std::string EffectWords(core::Effect e) {
  switch (e) {
    case core::Effect::kReverb:
      return "reverb";
    case core::Effect::kChorus:
      return "chorus";
    case core::Effect::kDaughterReverb:
      return "daughterboard reverb";
    case core::Effect::kDaughterChorus:
      break;
  }
  return "daughterboard chorus";
}

// A channel 1-16 or "all" (the default), as the library's 0-15 or 16.
int16_t ChannelOf(const Args& a) {
  if (!a.Has("channel")) return core::kAllChannels;
  try {
    if (a.Text("channel", 8) == "all") return core::kAllChannels;
  } catch (const BadRequest&) {
  }
  return static_cast<int16_t>(a.Int("channel", 1, 16) - 1);
}

std::string ChannelWords(int16_t channel) {
  return channel == core::kAllChannels ? "every channel" : "channel " + std::to_string(channel + 1);
}

// A control is set as a change (the tool's command) but needs no synth bank.
void SetControl(Panel& p, const std::string& label, int synth,
                const std::function<void(int16_t)>& set) {
  RunChange(p, label, synth, [&](sorcom_tool::Session& s) { set(s.Synth()); });
}

}  // namespace

Reply SetVolume(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const int level = a.Int("level", 0, 127);
  SetControl(p, "Volume set to " + std::to_string(level) + " of 127", SynthOf(a),
             [&](int16_t i) { core::SetVolume(i, level); });
  return Ok();
}

Reply SetTuning(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const int cents = a.Int("cents", -100, 100);
  const int16_t channel = ChannelOf(a);
  SetControl(p,
             "Tuning of " + ChannelWords(channel) + " set to " + std::to_string(cents) + " cents",
             SynthOf(a), [&](int16_t i) { core::SetTuning(i, channel, cents); });
  return Ok();
}

Reply SetLevel(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const core::Effect effect = EffectOf(a);
  const int level = a.Int("level", 0, 127);
  const bool daughter =
      effect == core::Effect::kDaughterReverb || effect == core::Effect::kDaughterChorus;
  const int16_t channel = daughter ? core::kAllChannels : ChannelOf(a);
  const std::string where = daughter ? "" : " on " + ChannelWords(channel);
  SetControl(
      p,
      "The " + EffectWords(effect) + " level set to " + std::to_string(level) + " of 127" + where,
      SynthOf(a), [&](int16_t i) {
        const core::KeptControls kept(p.state_directory());
        core::SetLevel(i, effect, channel, level, &kept);
      });
  return Ok();
}

Reply SetPreset(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const core::Effect effect = EffectOf(a);
  const int preset = a.Int("preset", 0, 127);
  int now = preset;
  SetControl(p, "The " + EffectWords(effect) + " preset set to " + std::to_string(preset),
             SynthOf(a), [&](int16_t i) {
               core::SetPreset(i, effect, preset);
               now = core::GetPreset(i, effect);
             });
  return Ok(nlohmann::json{{"preset", now}});
}

Reply SetDaughterFx(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const int preset = a.Int("preset", 0, 8);
  SetControl(p, "The daughterboard's effects preset set to " + std::to_string(preset), SynthOf(a),
             [&](int16_t i) {
               const core::KeptControls kept(p.state_directory());
               core::SetDaughterFx(i, preset, &kept);
             });
  return Ok();
}

Reply ProgramChange(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const int program = a.Int("program", 0, 32767);
  const int channel = a.IntOr("channel", 1, 16, 1);
  SetControl(
      p, "Program change to " + std::to_string(program) + " on channel " + std::to_string(channel),
      SynthOf(a),
      [&](int16_t i) { core::SendProgramChange(i, static_cast<int16_t>(channel - 1), program); });
  return Ok();
}

Reply Audition(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const std::string state = a.OneOf("state", {"on", "off", "here"});
  const std::string label =
      state == "here" ? "Auditioning routed to this synth" : "Auditioning switched " + state;
  SetControl(p, label, SynthOf(a), [&](int16_t i) {
    if (state == "here") {
      core::RouteAudition(i);
    } else {
      core::EnableAudition(state == "on");
    }
  });
  return Ok();
}

}  // namespace sorcom_panel
