// The synths and their connection, and the synth's reports:
//   synths                      list the synths found
//   devices                     the MIDI devices of the backend and the synths they serve
//   synth show|open|close|init  one synth's identity and ports
//   halt                        ask the library to halt its long operations
//   report [version|config|memory]
// Both lists say which synths are emulated: those of the virtual devices, which the library
// wires to its own emulated synths (on real ports the library cannot tell what answers).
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

std::string Backend() {
  char backend[32] = {};
  SorcomGetMidiBackendName(backend);
  return std::string(backend, strnlen(backend, sizeof backend));
}

bool Emulated(const std::string& backend) { return backend == "virtual"; }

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

Document ListSynths() {
  Table t({"synth", "name", "device", "bank", "emulated"});
  const std::vector<core::SynthSummary> synths = core::ListSynths();  // runs the synth scan
  const bool emulated = Emulated(Backend());
  for (const core::SynthSummary& synth : synths)
    t.Add({synth.synth, Text(synth.name), Text(synth.device), Text(synth.bank), emulated});
  return t.Done();
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The synth a device belongs to, as the scan matched them: each synth's main output, its
// daughterboard output and the input whose name is the card's input prefix followed by the
// same port digit as the output's.
Json DeviceSynth(const std::string& name, bool output, const std::vector<std::string>& outputs) {
  const std::string lower = Lower(name);
  Json synth = nullptr;
  for (unsigned i = 0; i < outputs.size(); ++i) {
    const std::string& out = outputs[i];
    const bool same_digit = !out.empty() && !name.empty() && name.back() == out.back();
    if (output ? name == out || (same_digit && lower.rfind("dmq pro daughter synth out", 0) == 0)
               : (same_digit && lower.rfind("dmq pro main synth in", 0) == 0)) {
      synth = i;
    }
  }
  return synth;
}

Document ListDevices() {
  const unsigned synths = SORCOMGETSORVELLOSYNTHCOUNT();  // runs the synth scan
  const std::string backend = Backend();
  std::vector<std::string> outputs;
  for (unsigned i = 0; i < synths; ++i)
    outputs.push_back(ReadCaps(static_cast<int16_t>(i)).product_name);
  Table t({"kind", "device", "name", "synth", "backend", "emulated"});
  for (const bool output : {true, false}) {
    std::array<uint8_t, SORCOM_MIDI_OUT_CAPS_SIZE> caps{};
    const int count = SorcomGetMidiDeviceCaps(output ? 1 : 0, 0, caps.data());
    for (int d = 0; d < count; ++d) {
      SorcomGetMidiDeviceCaps(output ? 1 : 0, static_cast<uint16_t>(d), caps.data());
      const std::string name = core::DecodeCaps(caps.data()).product_name;
      const Json synth = DeviceSynth(name, output, outputs);
      const Json emulated = synth.is_null() ? Json(nullptr) : Json(Emulated(backend));
      t.Add({output ? "output" : "input", d, Text(name), synth, Text(backend), emulated});
    }
  }
  return t.Done();
}

Document ShowSynth(int16_t i) {
  const Caps c = ReadCaps(i);
  Json doc{{"synth", i},
           {"name", Text(SynthName(i))},
           {"bank", Text(core::CurrentBankName(i))},
           {"settings_read", SORCOMISSYNTHINITIALIZED(i) != 0},
           {"emulated", Emulated(Backend())}};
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
}

Document OpenSynth(int16_t i) {
  if (SORCOMOPENSYNTH(i) == 0)
    throw Failure("synth " + std::to_string(i) + ": the ports could not be opened");
  return Record(Json{{"synth", i}, {"open", true}});
}

Document CloseSynth(int16_t i) {
  SORCOMCLOSESYNTH(i);
  return Record(Json{{"synth", i}, {"open", false}});
}

Document InitSynth(int16_t i) {
  if (SORCOMINITIALIZESYNTH(i, 0, 0) == 0) {
    throw Failure("synth " + std::to_string(i) +
                  ": the settings could not be read or the ports opened");
  }
  return Record(Json{{"synth", i}, {"settings_read", SORCOMISSYNTHINITIALIZED(i) != 0}});
}

Document Halt() {
  const int16_t result = SORCOMHALTALLPROCESSES();
  // With no other client the library has nothing to halt and reports the usage count.
  return Record(Json{{"halted", result == 0}, {"clients", SORCOMGETREFERENCECOUNT()}});
}

Document WholeReport(int16_t i) {
  return Record(Json{{"synth", i},
                     {"version", VersionJson(i)},
                     {"configuration", ConfigJson(i)},
                     {"memory", MemoryJson(i)}});
}

// A command that works on the synth of --synth.
struct SynthCommand {
  const char* name;
  const char* description;
  Document (*body)(int16_t synth);
};

void AddSynthGroup(CLI::App& app, Context& ctx) {
  static constexpr SynthCommand kCommands[] = {
      {"show", "the synth's name, output capabilities and current bank", ShowSynth},
      {"open", "open the synth's MIDI ports", OpenSynth},
      {"close", "close the synth's MIDI ports", CloseSynth},
      {"init", "read the synth's settings (presets, volume) and reopen its ports", InitSynth},
  };
  CLI::App* synth = AddGroup(app, "synth", "one synth: its identity, ports and settings");
  for (const SynthCommand& c : kCommands) {
    AddCommand(*synth, c.name, c.description, ctx,
               [&ctx, body = c.body] { return body(ctx.session->Synth()); });
  }
}

void AddReport(CLI::App& app, Context& ctx) {
  static constexpr SynthCommand kReports[] = {
      {"version", "the synth's version report", [](int16_t i) { return Record(VersionJson(i)); }},
      {"config", "the synth's configuration report",
       [](int16_t i) { return Record(ConfigJson(i)); }},
      {"memory", "the synth's free patch and sample memory",
       [](int16_t i) { return Record(MemoryJson(i)); }},
  };
  // Without a subcommand: the whole report.
  CLI::App* report = AddCommand(app, "report", "the synth's version, configuration and free memory",
                                ctx, [&ctx] { return WholeReport(ctx.session->Synth()); });
  for (const SynthCommand& c : kReports) {
    AddCommand(*report, c.name, c.description, ctx,
               [&ctx, body = c.body] { return body(ctx.session->Synth()); });
  }
}

}  // namespace

void AddSynthCommands(CLI::App& app, Context& ctx) {
  AddCommand(app, "synths", "list the synths found (emulated: the library's own emulated synths)",
             ctx, ListSynths);
  AddCommand(app, "devices",
             "the MIDI outputs and inputs of the backend in use, and the synths they belong to",
             ctx, ListDevices);
  AddSynthGroup(app, ctx);
  AddCommand(app, "halt", "ask the library to halt the long operations of every client", ctx, Halt);
  AddReport(app, ctx);
}

}  // namespace sorcom_tool
