// The page's view of the synths and banks (see snapshot.h).
#include "snapshot.h"

#include <functional>
#include <vector>

#include "sorcom/sorcom.h"

namespace sorcom_panel {
namespace {

using sorcom_tool::Json;
using Words = std::vector<std::string>;

// Builds the page's JSON by running tool commands through Operations and merging their outcomes.
// Snapshot walks the synths and then the scratch bank, with BankItems for the lists; Details
// follows one item through its keymaps to its sample headers, and both take file facts from
// AddSampleFacts. Once the first command has succeeded, a later failure leaves an error, a null or
// a gap and the rest goes on. On puts the options first: synth 0, scratch, "bank status" becomes
// "--synth 0 --scratch bank status". BankFingerprint runs no commands and hashes what the library
// reports.
Words On(int synth, bool scratch, Words words) {
  Words out{"--synth", std::to_string(synth)};
  if (scratch) out.push_back("--scratch");
  out.insert(out.end(), words.begin(), words.end());
  return out;
}

// On failure the fallback comes wrapped beside the error, not in place of the value, so a reader
// has to look for "error" first.
Json ValueOr(const Outcome& o, Json fallback) {
  if (o.ok) return o.value;
  return Json{{"error", o.error}, {"fallback", fallback}};
}

// The sample facts of every header that plays a file: file, rate, bits, size and the
// header's own decoded fields.
void AddSampleFacts(Operations& ops, int synth, bool scratch, Json& headers) {
  if (!headers.is_array()) return;
  std::vector<Words> commands;
  std::vector<size_t> rows;
  // Each external header adds two commands and one entry in `rows`. With rows 1 and 4 external,
  // outcomes 0 and 1 belong to row 1, and 2 and 3 to row 4. The two pushes must stay paired and in
  // this order, or the facts land on the wrong header.
  for (size_t r = 0; r < headers.size(); ++r) {
    if (!headers[r].value("external", false)) continue;
    const std::string n = std::to_string(headers[r].value("number", 0));
    commands.push_back(On(synth, scratch, {"sample", "info", n}));
    commands.push_back(On(synth, scratch, {"headers", "show", n}));
    rows.push_back(r);
  }
  const std::vector<Outcome> out = ops.RunAll(commands);
  for (size_t k = 0; k < rows.size(); ++k) {
    Json& row = headers[rows[k]];
    const Outcome& info = out[2 * k];
    if (info.ok) {
      // These four keys replace what the row already had.
      for (const char* key : {"file", "rate", "bits", "original_bytes"}) {
        if (info.value.contains(key)) row[key] = info.value[key];
      }
    }
    const Outcome& show = out[2 * k + 1];
    if (show.ok) {
      for (auto it = show.value.begin(); it != show.value.end(); ++it) {
        // Header fields only fill gaps, so the values from "sample info" above win. Swapping the
        // two steps would change which source counts.
        if (!row.contains(it.key())) row[it.key()] = it.value();
      }
    }
  }
}

Json BankItems(Operations& ops, int synth, bool scratch) {
  const std::vector<Outcome> out = ops.RunAll(
      {On(synth, scratch, {"bank", "status"}), On(synth, scratch, {"programs", "list"}),
       On(synth, scratch, {"keymaps", "list"}), On(synth, scratch, {"headers", "list"})});
  Json bank{{"status", ValueOr(out[0], Json::object())},
            {"programs", out[1].ok ? out[1].value : Json::array()},
            {"keymaps", out[2].ok ? out[2].value : Json::array()},
            {"headers", out[3].ok ? out[3].value : Json::array()}};
  for (size_t i = 0; i < out.size(); ++i) {
    if (!out[i].ok) bank["errors"].push_back(out[i].error);
  }
  AddSampleFacts(ops, synth, scratch, bank["headers"]);
  return bank;
}

}  // namespace

Json Snapshot(Operations& ops) {
  Json state{{"synths", Json::array()}};
  const Outcome synths = ops.Run({"synths"});
  if (!synths.ok) {
    state["error"] = synths.error;
    return state;
  }
  for (const Json& s : synths.value) {
    const int i = s.value("synth", 0);
    const std::vector<Outcome> out = ops.RunAll(
        {On(i, false, {"report"}), On(i, false, {"volume"}), On(i, false, {"reverb", "preset"}),
         On(i, false, {"chorus", "preset"}), On(i, false, {"daughterboard", "reverb", "preset"}),
         On(i, false, {"daughterboard", "chorus", "preset"}), On(i, false, {"tuning", "-c", "1"})});
    Json synth = s;
    synth["report"] = ValueOr(out[0], Json::object());
    synth["volume"] = out[1].ok ? out[1].value.value("volume", Json()) : Json();
    synth["reverb_preset"] = out[2].ok ? out[2].value.value("preset", Json()) : Json();
    synth["chorus_preset"] = out[3].ok ? out[3].value.value("preset", Json()) : Json();
    synth["db_reverb_preset"] = out[4].ok ? out[4].value.value("preset", Json()) : Json();
    synth["db_chorus_preset"] = out[5].ok ? out[5].value.value("preset", Json()) : Json();
    synth["tuning"] = out[6].ok && out[6].value.is_array() && !out[6].value.empty()
                          ? out[6].value[0].value("cents", Json())
                          : Json();
    const int emulated = SorcomEmuGetMasterVolume(i);
    synth["emulated_master_volume"] = emulated >= 0 ? Json(emulated) : Json();
    synth["items"] = BankItems(ops, i, false);
    state["synths"].push_back(synth);
  }
  state["scratch"] = BankItems(ops, 0, true);
  return state;
}

Json Details(Operations& ops, int synth, bool scratch, const std::string& kind, int number) {
  const Outcome item = ops.Run(On(synth, scratch, {kind, "show", std::to_string(number)}));
  if (!item.ok) return Json{{"error", item.error}};
  Json doc = item.value;
  if (kind == "headers") {
    // AddSampleFacts works on a list and skips rows not marked external, so the single header is
    // wrapped in a list of one with that flag copied over.
    Json row = Json::array({Json{{"number", number}, {"external", doc.value("external", false)}}});
    AddSampleFacts(ops, synth, scratch, row);
    doc["sample"] = row[0];
    return doc;
  }
  // A program brings its own keymaps and a keymap just itself. The headers are then gathered from
  // these.
  std::vector<int> keymaps;
  if (kind == "programs" && doc.contains("keymaps")) {
    for (const Json& k : doc["keymaps"]) keymaps.push_back(k.get<int>());
  } else if (kind == "keymaps") {
    keymaps.push_back(number);
  }
  Json maps = Json::array();
  std::vector<int> headers;
  for (int k : keymaps) {
    const Outcome m = ops.Run(On(synth, scratch, {"keymaps", "show", std::to_string(k)}));
    Json map = m.ok ? m.value : Json{{"number", k}, {"error", m.error}};
    if (m.ok && map.contains("sample_headers")) {
      for (const Json& h : map["sample_headers"]) {
        const int n = h.get<int>();
        bool seen = false;
        // Keeps the first-seen order and drops repeats, so that a shared header is queried once:
        // keymaps with headers 3, 5 and 5, 7 give 3, 5, 7.
        for (int x : headers) seen = seen || x == n;
        if (!seen) headers.push_back(n);
      }
    }
    maps.push_back(map);
  }
  Json heads = Json::array();
  for (int h : headers) {
    const Outcome o = ops.Run(On(synth, scratch, {"headers", "show", std::to_string(h)}));
    // A header that cannot be read still gets a record with its number and the error, so the list
    // keeps one entry per header.
    Json head = o.ok ? o.value : Json{{"number", h}, {"error", o.error}};
    if (o.ok) {
      Json row = Json::array({Json{{"number", h}, {"external", head.value("external", false)}}});
      AddSampleFacts(ops, synth, scratch, row);
      for (const char* key : {"file", "rate", "bits", "original_bytes"}) {
        if (row[0].contains(key)) head[key] = row[0][key];
      }
    }
    heads.push_back(head);
  }
  // For a keymap, `doc` already is the record, so the list would only repeat it.
  if (kind != "keymaps") doc["keymap_records"] = maps;
  doc["header_records"] = heads;
  return doc;
}

uint64_t BankFingerprint() {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  auto names = [&](int16_t count, const std::function<int16_t(uint8_t*)>& get) {
    mix(static_cast<uint16_t>(count));
    if (count <= 0) return;
    std::vector<uint8_t> buffer(18u * static_cast<size_t>(count) + 18u);
    const int16_t got = get(buffer.data());
    for (size_t i = 0; i < 18u * static_cast<size_t>(got > count ? count : got); ++i)
      mix(buffer[i]);
  };
  const unsigned synths = SORCOMGETSORVELLOSYNTHCOUNT();
  mix(synths);
  for (unsigned s = 0; s < synths; ++s) {
    const auto i = static_cast<int16_t>(s);
    names(SORCOMGETNUMBEROFPROGRAMSINSYNTH(i),
          [i](uint8_t* b) { return SORCOMGETPROGRAMNAMESANDIDSINSYNTH(i, b); });
    names(SORCOMGETNUMBEROFKEYMAPSINSYNTH(i),
          [i](uint8_t* b) { return SORCOMGETKEYMAPNAMESANDIDSINSYNTH(i, b); });
    names(SORCOMGETNUMBEROFSAMPLESINSYNTH(i),
          [i](uint8_t* b) { return SORCOMGETSAMPLENAMESANDIDSINSYNTH(i, b); });
    mix(static_cast<uint16_t>(SORCOMISSYNTHBANKDIRTY(i)));
    mix(static_cast<uint16_t>(SORCOMGETSYNTHVOLUME(i)));
    mix(static_cast<uint16_t>(SORCOMGETREVERBPRESET(i)));
    mix(static_cast<uint16_t>(SORCOMGETCHORUSPRESET(i)));
  }
  names(SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(0),
        [](uint8_t* b) { return SORCOMGETPROGRAMNAMESANDIDSINSCRATCHBANK(0, b); });
  names(SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK(0),
        [](uint8_t* b) { return SORCOMGETKEYMAPNAMESANDIDSINSCRATCHBANK(0, b); });
  names(SORCOMGETNUMBEROFSAMPLESINSCRATCHBANK(0),
        [](uint8_t* b) { return SORCOMGETSAMPLENAMESANDIDSINSCRATCHBANK(0, b); });
  mix(static_cast<uint16_t>(SORCOMISSCRATCHBANKDIRTY(0)));
  return h;
}

}  // namespace sorcom_panel
