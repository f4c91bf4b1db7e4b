// The synth controls. Channels are given as 1-16 (as on a keyboard) or "all".
//   volume [LEVEL]
//   tuning [CENTS] [-c CH|all]
//   reverb level LEVEL [-c CH|all] | reverb preset [N]
//   chorus level LEVEL [-c CH|all] | chorus preset [N]
//   daughterboard fx PRESET | daughterboard reverb level|preset | daughterboard chorus level|preset
//   program-change PROGRAM [-c CH]
//   audition input DEVICE|none | audition output | audition on|off | audition rechannel CH|off
#include <optional>

#include "arguments.h"
#include "command.h"
#include "core/controls.h"
#include "failure.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool {
namespace {

using core::Effect;
using core::kAllChannels;

core::KeptControls Kept(const Context& ctx) { return core::KeptControls(StateDirectory(ctx)); }

// "1".."16" give 0..15; "all" gives 16 when allowed.
int16_t ParseChannel(const std::string& text, bool all_allowed) {
  if (all_allowed && text == "all") return kAllChannels;
  try {
    size_t used = 0;
    const int n = std::stoi(text, &used);
    if (used == text.size() && n >= 1 && n <= 16) return static_cast<int16_t>(n - 1);
  } catch (const std::exception&) {
  }
  throw UsageError("--channel: '" + text + "' is not a MIDI channel 1-16" +
                   (all_allowed ? " or all" : ""));
}

Json ChannelJson(int16_t channel) {
  return channel == kAllChannels ? Json("all") : Json(channel + 1);
}

struct LevelArgs {
  // This start value doesn't reach the synth, since LEVEL is a required option.
  int level = 0;
  std::string channel = "all";
};

// `group level LEVEL [-c]`: the level is sent and kept.
void AddLevel(CLI::App& group, Context& ctx, const std::string& what, Effect effect) {
  auto a = std::make_shared<LevelArgs>();
  CLI::App* cmd =
      AddCommand(group, "level", "set the " + what + " send level", ctx, [&ctx, a, effect] {
        const int16_t i = ctx.session->Synth();
        const int16_t channel = ParseChannel(a->channel, true);
        const core::KeptControls kept = Kept(ctx);
        core::SetLevel(i, effect, channel, a->level, &kept);
        return Record(Json{{"synth", i}, {"channel", ChannelJson(channel)}, {"level", a->level}});
      });
  AddNumber(*cmd, "LEVEL", a->level, 0, 127, "0-127")->required();
  AddChannel(*cmd, "-c,--channel", a->channel, "all", "MIDI channel 1-16 or all (default all)");
}

// `group preset [N]`: get, or set.
void AddPreset(CLI::App& group, Context& ctx, const std::string& what, Effect effect) {
  auto value = std::make_shared<std::optional<int>>();
  CLI::App* cmd = AddCommand(
      group, "preset", "show or set the " + what + " preset", ctx, [&ctx, value, effect] {
        const int16_t i = ctx.session->Synth();
        if (*value) core::SetPreset(i, effect, **value);
        return Record(Json{{"synth", i}, {"preset", core::GetPreset(i, effect)}});
      });
  AddNumber(*cmd, "N", *value, 0, 127, "the preset to set (0-127)");
}

// Daughterboard levels have no channel.
void AddDaughterLevel(CLI::App& group, Context& ctx, const std::string& what, Effect effect) {
  auto level = std::make_shared<int>(0);
  CLI::App* cmd = AddCommand(group, "level", "set the daughterboard " + what + " level", ctx,
                             [&ctx, level, effect] {
                               const int16_t i = ctx.session->Synth();
                               const core::KeptControls kept = Kept(ctx);
                               core::SetLevel(i, effect, kAllChannels, *level, &kept);
                               return Record(Json{{"synth", i}, {"level", *level}});
                             });
  AddNumber(*cmd, "LEVEL", *level, 0, 127, "0-127")->required();
}

void AddVolume(CLI::App& app, Context& ctx) {
  auto level = std::make_shared<std::optional<int>>();
  CLI::App* cmd = AddCommand(app, "volume", "show or set the master volume", ctx, [&ctx, level] {
    const int16_t i = ctx.session->Synth();
    if (*level) core::SetVolume(i, **level);
    return Record(Json{{"synth", i}, {"volume", SORCOMGETSYNTHVOLUME(i)}});
  });
  AddNumber(*cmd, "LEVEL", *level, 0, 127, "the volume to set (0-127)");
}

void AddTuning(CLI::App& app, Context& ctx) {
  struct TuningArgs {
    std::optional<int> cents;
    std::string channel = "all";
  };
  auto a = std::make_shared<TuningArgs>();
  CLI::App* cmd = AddCommand(app, "tuning", "show or set the fine tuning in cents", ctx, [&ctx, a] {
    const int16_t i = ctx.session->Synth();
    const int16_t channel = ParseChannel(a->channel, true);
    if (a->cents) core::SetTuning(i, channel, *a->cents);
    Table t({"channel", "cents"});
    for (int16_t c = 0; c < 16; ++c) {
      if (channel == kAllChannels || channel == c) t.Add({c + 1, SORCOMGETTUNING(i, c)});
    }
    return t.Done();
  });
  AddNumber(*cmd, "CENTS", a->cents, -100, 100, "the tuning to set (-100 to 100)");
  AddChannel(*cmd, "-c,--channel", a->channel, "all", "MIDI channel 1-16 or all (default all)");
}

void AddEffects(CLI::App& app, Context& ctx) {
  for (const auto& [name, level, preset] :
       {std::tuple{"reverb", Effect::kReverb, Effect::kReverb},
        std::tuple{"chorus", Effect::kChorus, Effect::kChorus}}) {
    CLI::App* group = AddGroup(app, name, std::string(name) + " send level and preset");
    AddLevel(*group, ctx, name, level);
    AddPreset(*group, ctx, name, preset);
  }
}

void AddDaughterboard(CLI::App& app, Context& ctx) {
  CLI::App* daughter =
      AddGroup(app, "daughterboard", "the daughterboard's effects, reverb and chorus");
  auto fx = std::make_shared<int>(0);
  CLI::App* cmd =
      AddCommand(*daughter, "fx", "set the daughterboard effects preset", ctx, [&ctx, fx] {
        const int16_t i = ctx.session->Synth();
        const core::KeptControls kept = Kept(ctx);
        core::SetDaughterFx(i, *fx, &kept);
        return Record(Json{{"synth", i}, {"fx_preset", *fx}});
      });
  AddNumber(*cmd, "PRESET", *fx, 0, 8, "0-8")->required();
  for (const auto& [name, effect] : {std::pair{"reverb", Effect::kDaughterReverb},
                                     std::pair{"chorus", Effect::kDaughterChorus}}) {
    CLI::App* group = AddGroup(*daughter, name, std::string("the daughterboard ") + name);
    AddDaughterLevel(*group, ctx, name, effect);
    AddPreset(*group, ctx, std::string("daughterboard ") + name, effect);
  }
}

void AddProgramChange(CLI::App& app, Context& ctx) {
  struct ChangeArgs {
    int program = 0;
    std::string channel = "1";
  };
  auto a = std::make_shared<ChangeArgs>();
  CLI::App* cmd =
      AddCommand(app, "program-change", "send a program change (with bank select)", ctx, [&ctx, a] {
        const int16_t i = ctx.session->Synth();
        const int16_t channel = ParseChannel(a->channel, false);
        core::SendProgramChange(i, channel, a->program);
        return Record(Json{{"synth", i}, {"channel", channel + 1}, {"program", a->program}});
      });
  AddNumber(*cmd, "PROGRAM", a->program, 0, 32767,
            "program number; 128 and above select a bank (program / 128)")
      ->required();
  AddChannel(*cmd, "-c,--channel", a->channel, "", "MIDI channel 1-16 (default 1)");
}

Document SelectAuditionInput(const std::string& device) {
  int n = -1;
  if (device != "none") {
    try {
      size_t used = 0;
      n = std::stoi(device, &used);
      if (used != device.size() || n < 0 || n > 32767) throw std::out_of_range("device");
    } catch (const std::exception&) {
      throw UsageError("DEVICE: '" + device + "' is not a MIDI input device number or none");
    }
  }
  if (SORCOMSELECTAUDITIONINPUT(static_cast<int16_t>(n)) == 0) {
    throw Failure("MIDI input device " + device + " could not be opened");
  }
  return Record(Json{{"input", n < 0 ? Json(nullptr) : Json(n)}});
}

Document Rechannel(const std::string& channel) {
  const int16_t c = channel == "off" ? -1 : ParseChannel(channel, false);
  if (SORCOMSETRECHANNELIZECHANNEL(c) == 0) throw Failure("the channel could not be set");
  return Record(Json{{"rechannel", c < 0 ? Json(nullptr) : Json(c + 1)}});
}

void AddAudition(CLI::App& app, Context& ctx) {
  CLI::App* audition =
      AddGroup(app, "audition", "routing of a MIDI input to a synth for auditioning");
  auto device = std::make_shared<std::string>();
  CLI::App* input = AddCommand(*audition, "input", "choose the MIDI input device to audition from",
                               ctx, [device] { return SelectAuditionInput(*device); });
  AddText(*input, "DEVICE", *device, "MIDI input device number, or none", "DEVICE")->required();
  AddCommand(*audition, "output", "send the auditioned input to this synth", ctx, [&ctx] {
    const int16_t i = ctx.session->Synth();
    core::RouteAudition(i);
    return Record(Json{{"output", i}});
  });
  for (const bool on : {true, false}) {
    AddCommand(*audition, on ? "on" : "off",
               on ? "switch auditioning on" : "switch auditioning off", ctx, [on] {
                 return Record(Json{{"audition", on}, {"was", core::EnableAudition(on)}});
               });
  }
  auto channel = std::make_shared<std::string>();
  CLI::App* re = AddCommand(*audition, "rechannel", "re-channelize the auditioned input", ctx,
                            [channel] { return Rechannel(*channel); });
  AddChannel(*re, "CHANNEL", *channel, "off", "MIDI channel 1-16, or off")->required();
}

}  // namespace

void AddControlCommands(CLI::App& app, Context& ctx) {
  for (const auto add :
       {AddVolume, AddTuning, AddEffects, AddDaughterboard, AddProgramChange, AddAudition})
    add(app, ctx);
}

}  // namespace sorcom_tool
