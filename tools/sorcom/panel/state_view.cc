// The page's view of the synths and banks (see state_view.h).
#include "state_view.h"

#include "core/controls.h"
#include "core/memory_share.h"
#include "output.h"
#include "session.h"
#include "sorcom/emulator.h"
#include "sorcom/host.h"

namespace sorcom_panel {
namespace {

namespace core = sorcom_tool::core;
using nlohmann::json;

json Text(const std::string& s) { return sorcom_tool::Text(s).get<std::string>(); }

json Optional(const std::optional<int>& v) { return v ? json(*v) : json(nullptr); }

json RowJson(const core::ItemRow& r, bool synth_bank) {
  json row{{"number", r.number}, {"name", Text(r.name)}, {"bytes", r.bytes}, {"plays", r.plays}};
  if (synth_bank) row["dirty"] = r.dirty;
  return row;
}

json KeymapJson(const core::KeymapPlay& k) {
  json entries = json::array();
  for (const core::KeymapEntry& e : k.view.entries)
    entries.push_back(json{{"low", e.low}, {"high", e.high}, {"header", e.header}});
  return json{{"number", k.number}, {"missing", k.missing}, {"name", Text(k.name)},
              {"low", k.view.low},  {"high", k.view.high},  {"entries", entries}};
}

}  // namespace

json HeaderJson(const core::HeaderState& h) {
  json row = RowJson(h.row, true);
  row.erase("plays");
  row["external"] = h.facts.external;
  row["alias_of"] = Optional(h.facts.alias_of);
  row["played_by"] = h.facts.played_by;
  row["rate"] = h.rate;
  row["bits"] = h.facts.external ? json(h.bits) : json(nullptr);
  row["file"] = h.file.empty() ? json(nullptr) : Text(h.file);
  if (h.fields) {
    row["format"] = h.fields->sixteen ? "16-bit" : "8-bit";
    row["looped"] = h.fields->Looped();
    row["loop_start_frame"] = h.fields->LoopStartFrame();
    row["loop_end_frame"] = h.fields->LoopEndFrame();
    if (h.fields->pitch) row["root_key"] = Optional(core::RootKey(*h.fields->pitch, h.rate));
  }
  return row;
}

json BankJson(const core::BankState& b, bool dirty) {
  const bool synth = !b.bank.scratch;
  json status{{"programs", b.counts.programs},
              {"keymaps", b.counts.keymaps},
              {"sample_headers", b.counts.sample_headers},
              {"dirty", dirty}};
  if (synth) status["bank_file"] = Text(b.bank_file);
  json programs = json::array(), keymaps = json::array(), headers = json::array();
  for (const core::ItemRow& r : b.programs) programs.push_back(RowJson(r, synth));
  for (const core::ItemRow& r : b.keymaps) keymaps.push_back(RowJson(r, synth));
  for (const core::HeaderState& h : b.headers) {
    json row = HeaderJson(h);
    if (!synth) row.erase("dirty");
    headers.push_back(std::move(row));
  }
  return json{
      {"status", status}, {"programs", programs}, {"keymaps", keymaps}, {"headers", headers}};
}

bool StateView::SynthDirty(int16_t synth, bool library) const {
  return session_ != nullptr && session_->kept() != nullptr ? session_->kept()->SynthDirty(synth)
                                                            : library;
}

bool StateView::ScratchDirty(bool library) const {
  return session_ != nullptr && session_->kept() != nullptr ? session_->kept()->ScratchDirty()
                                                            : library;
}

json StateView::Synth(const core::SynthSummary& s) {
  const int16_t i = s.synth;
  Reports reports;
  bool have = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto it = reports_.find(i);
    if (it != reports_.end()) {
      reports = it->second;
      have = true;
    }
  }
  if (!have) {
    reports.version = core::ReadVersion(i);
    reports.config = core::ReadConfiguration(i);
    std::lock_guard<std::mutex> lock(mu_);
    reports_[i] = reports;
  }
  const core::BankState bank = core::ReadBankState(core::BankRef::Synth(i));
  const core::MemoryShare memory = core::EstimateMemory(bank, core::ReadFreeMemory(i));
  const core::AskedControls asked = core::ReadControls(i);
  const core::KeptLevels kept = core::KeptControls(directory_).Read(i);
  json reverb = json::array(), chorus = json::array();
  for (size_t c = 0; c < 16; ++c) {
    reverb.push_back(Optional(kept.reverb[c]));
    chorus.push_back(Optional(kept.chorus[c]));
  }
  const int emulated = SorcomEmuGetMasterVolume(i);
  return json{
      {"synth", i},
      {"name", Text(s.name)},
      {"device", Text(s.device)},
      {"bank", Text(s.bank)},
      {"version", json{{"text", reports.version.Text()}, {"word", reports.version.Word()}}},
      {"configuration", json{{"first", reports.config.first}, {"second", reports.config.second}}},
      {"memory", json{{"free_patch", memory.free_patch},
                      {"free_sample", memory.free_sample},
                      {"total_patch", memory.total_patch},
                      {"total_sample", memory.total_sample}}},
      {"controls", json{{"volume", asked.volume},
                        {"tuning", asked.tuning},
                        {"reverb_preset", asked.reverb_preset},
                        {"chorus_preset", asked.chorus_preset},
                        {"db_reverb_preset", asked.db_reverb_preset},
                        {"db_chorus_preset", asked.db_chorus_preset},
                        {"reverb_level", reverb},
                        {"chorus_level", chorus},
                        {"db_reverb_level", Optional(kept.daughter_reverb)},
                        {"db_chorus_level", Optional(kept.daughter_chorus)},
                        {"db_fx", Optional(kept.daughter_fx)}}},
      {"emulated_master_volume", emulated >= 0 ? json(emulated) : json(nullptr)},
      {"items", BankJson(bank, SynthDirty(i, bank.dirty))}};
}

json StateView::Read() {
  json state{{"synths", json::array()}};
  for (const core::SynthSummary& s : core::ListSynths()) state["synths"].push_back(Synth(s));
  const core::BankState scratch = core::ReadBankState(core::BankRef::Scratch());
  state["scratch"] = BankJson(scratch, ScratchDirty(scratch.dirty));
  return state;
}

json StateView::Details(const core::BankRef& bank, core::Kind kind, int number) {
  const core::ItemDetails d = core::ReadItemDetails(kind, bank, number);
  json doc{{"kind", core::KindName(d.header.kind)},
           {"number", d.number},
           {"name", Text(d.header.name)},
           {"bytes", d.bytes}};
  if (!bank.scratch) doc["dirty"] = d.dirty;
  if (d.layers) doc["layers"] = d.layers->layers;
  json keymaps = json::array(), headers = json::array();
  for (const core::KeymapPlay& k : d.keymaps) keymaps.push_back(KeymapJson(k));
  for (const core::HeaderState& h : d.headers) headers.push_back(HeaderJson(h));
  doc["keymaps"] = keymaps;
  doc["headers"] = headers;
  if (kind == core::Kind::kHeaders) {
    doc["data_played_by"] = d.facts.data_played_by;
    doc["original_bytes"] = d.sample.original_bytes;
  }
  return doc;
}

}  // namespace sorcom_panel
