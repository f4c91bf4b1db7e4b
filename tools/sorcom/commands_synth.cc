// The synths and their connection, and the synth's reports:
//   synths                      list the synths found
//   devices                     the MIDI devices of the backend and the synths they serve
//   synth show|open|close|init  one synth's identity and ports
//   halt                        ask the library to halt its long operations
//   report [version|config|memory]
#include <array>
#include <cctype>
#include <cstring>
#include <vector>

#include "command.h"
#include "core/bank_reads.h"
#include "core/synth_reads.h"
#include "failure.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool {
namespace {

using core::Caps;
using core::ReadCaps;
using core::SynthName;

std::string CurrentBank(int16_t synth) { return core::CurrentBankName(synth); }

std::string DriverVersion(unsigned v) {
  return std::to_string(v >> 8) + "." + std::to_string(v & 0xFF);
}

Json VersionJson(int16_t synth) {
  const core::VersionReport v = core::ReadVersion(synth);
  return Json{{"version", v.Text()}, {"version_word", v.Word()}, {"bytes", v.bytes}};
}

Json ConfigJson(int16_t synth) {
  const core::ConfigReport c = core::ReadConfiguration(synth);
  return Json{{"first", c.first}, {"second", c.second}};
}

Json MemoryJson(int16_t synth) {
  const core::MemoryReport m = core::ReadFreeMemory(synth);
  return Json{{"free_patch_bytes", m.free_patch_bytes}, {"free_sample_bytes", m.free_sample_bytes}};
}

}  // namespace

void AddSynthCommands(CLI::App& app, Context& ctx) {
  Session*& s = ctx.session;
  AddCommand(app, "synths", "list the synths found", ctx, [&s] {
    Table t({"synth", "name", "device", "bank"});
    for (const core::SynthSummary& synth : core::ListSynths())
      t.Add({synth.synth, Text(synth.name), Text(synth.device), Text(synth.bank)});
    return t.Done();
  });

  AddCommand(
      app, "devices",
      "the MIDI outputs and inputs of the backend in use, and the synths they belong to", ctx, [] {
        const unsigned synths = SORCOMGETSORVELLOSYNTHCOUNT();  // runs the synth scan
        char backend[32] = {};
        SorcomGetMidiBackendName(backend);
        // What the scan matched: each synth's main output, and the input whose name is the
        // card's input prefix followed by the same port digit.
        std::vector<std::string> outputs;
        for (unsigned i = 0; i < synths; ++i)
          outputs.push_back(ReadCaps(static_cast<int16_t>(i)).product_name);
        const std::string in_prefix = "dmq pro main synth in";
        const std::string daughter_prefix = "dmq pro daughter synth out";
        Table t({"kind", "device", "name", "synth", "backend"});
        for (const bool output : {true, false}) {
          std::array<uint8_t, SORCOM_MIDI_OUT_CAPS_SIZE> caps{};
          const int count = SorcomGetMidiDeviceCaps(output ? 1 : 0, 0, caps.data());
          for (int d = 0; d < count; ++d) {
            SorcomGetMidiDeviceCaps(output ? 1 : 0, static_cast<uint16_t>(d), caps.data());
            const std::string name(reinterpret_cast<const char*>(caps.data() + 6),
                                   strnlen(reinterpret_cast<const char*>(caps.data() + 6), 32));
            std::string lower = name;
            for (char& c : lower)
              c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            Json synth = nullptr;
            for (unsigned i = 0; i < outputs.size(); ++i) {
              const std::string& out = outputs[i];
              const bool same_digit = !out.empty() && !name.empty() && name.back() == out.back();
              if (output ? name == out || (same_digit && lower.rfind(daughter_prefix, 0) == 0)
                         : (same_digit && lower.rfind(in_prefix, 0) == 0)) {
                synth = i;
              }
            }
            t.Add({output ? "output" : "input", d, Text(name), synth, Text(backend)});
          }
        }
        return t.Done();
      });

  CLI::App* synth = AddGroup(app, "synth", "one synth: its identity, ports and settings");
  AddCommand(*synth, "show", "the synth's name, output capabilities and current bank", ctx, [&s] {
    const int16_t i = s->Synth();
    const Caps c = ReadCaps(i);
    Json doc{{"synth", i},
             {"name", Text(SynthName(i))},
             {"bank", Text(CurrentBank(i))},
             {"settings_read", SORCOMISSYNTHINITIALIZED(i) != 0}};
    if (c.ok) {
      doc["device"] = Json{{"name", Text(c.product_name)},
                           {"manufacturer", c.manufacturer},
                           {"product", c.product},
                           {"driver_version", DriverVersion(c.driver_version)},
                           {"technology", c.technology},
                           {"voices", c.voices},
                           {"notes", c.notes},
                           {"channel_mask", c.channel_mask},
                           {"support", c.support}};
    }
    return Record(doc);
  });
  AddCommand(*synth, "open", "open the synth's MIDI ports", ctx, [&s] {
    const int16_t i = s->Synth();
    if (SORCOMOPENSYNTH(i) == 0)
      throw Failure("synth " + std::to_string(i) + ": the ports could not be opened");
    return Record(Json{{"synth", i}, {"open", true}});
  });
  AddCommand(*synth, "close", "close the synth's MIDI ports", ctx, [&s] {
    const int16_t i = s->Synth();
    SORCOMCLOSESYNTH(i);
    return Record(Json{{"synth", i}, {"open", false}});
  });
  AddCommand(
      *synth, "init", "read the synth's settings (presets, volume) and reopen its ports", ctx,
      [&s] {
        const int16_t i = s->Synth();
        if (SORCOMINITIALIZESYNTH(i, 0, 0) == 0) {
          throw Failure("synth " + std::to_string(i) +
                        ": the settings could not be read or the ports opened");
        }
        return Record(Json{{"synth", i}, {"settings_read", SORCOMISSYNTHINITIALIZED(i) != 0}});
      });

  AddCommand(app, "halt", "ask the library to halt the long operations of every client", ctx, [] {
    const int16_t result = SORCOMHALTALLPROCESSES();
    // With no other client the library has nothing to halt and reports the usage count.
    return Record(Json{{"halted", result == 0}, {"clients", SORCOMGETREFERENCECOUNT()}});
  });

  CLI::App* report =
      app.add_subcommand("report", "the synth's version, configuration and free memory");
  report->callback([&ctx, report] {
    if (!report->get_subcommands().empty()) return;
    ctx.run = [&ctx] {
      const int16_t i = ctx.session->Synth();
      return Record(Json{{"synth", i},
                         {"version", VersionJson(i)},
                         {"configuration", ConfigJson(i)},
                         {"memory", MemoryJson(i)}});
    };
  });
  AddCommand(*report, "version", "the synth's version report", ctx,
             [&s] { return Record(VersionJson(s->Synth())); });
  AddCommand(*report, "config", "the synth's configuration report", ctx,
             [&s] { return Record(ConfigJson(s->Synth())); });
  AddCommand(*report, "memory", "the synth's free patch and sample memory", ctx,
             [&s] { return Record(MemoryJson(s->Synth())); });
}

}  // namespace sorcom_tool
