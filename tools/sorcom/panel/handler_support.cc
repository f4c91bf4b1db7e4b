// The handlers' shared pieces (see handler_support.h).
#include "handler_support.h"

#include "core/bank_reads.h"
#include "core/item_kinds.h"
#include "output.h"

namespace sorcom_panel {

Reply Ok(nlohmann::json more) {
  nlohmann::json body{{"ok", true}};
  for (auto it = more.begin(); it != more.end(); ++it) body[it.key()] = it.value();
  return Reply::Json(body);
}

Args ArgsOf(const Request& r) {
  if (r.method == "GET" || r.method == "HEAD" || !r.upload.empty()) return Args::FromQuery(r.query);
  return Args::FromJson(r.body.empty() ? "{}" : r.body);
}

int SynthOf(const Args& a) { return a.IntOr("synth", 0, 3, 0); }

core::BankRef BankOf(const Args& a, int synth) {
  return a.OneOf("bank", {"synth", "scratch"}) == std::string("scratch")
             ? core::BankRef::Scratch()
             : core::BankRef::Synth(static_cast<int16_t>(synth));
}

core::Kind KindOf(const Args& a, std::initializer_list<const char*> allowed) {
  const std::string kind = a.OneOf("kind", allowed);
  if (kind == "programs") return core::Kind::kPrograms;
  if (kind == "keymaps") return core::Kind::kKeymaps;
  return core::Kind::kHeaders;
}

int Numbers(core::Kind kind) { return core::Ops(kind).numbers; }
const char* Noun(core::Kind kind) { return core::Ops(kind).singular; }

void RunChange(Panel& p, const std::string& label, int synth,
               const std::function<void(sorcom_tool::Session&)>& body,
               const std::function<void()>& check) {
  struct TellPages {
    Panel& p;
    bool ran = false;
    ~TellPages() {
      if (ran) p.Changed();
    }
  } tell{p};
  p.ops().Change(
      label, synth,
      [&](sorcom_tool::Session& s) {
        tell.ran = true;
        body(s);
      },
      check);
}

int NextFree(core::Kind kind, const core::BankRef& bank, int from) {
  if (kind != core::Kind::kPrograms) {
    int16_t slot = -1;
    const core::KindOps& k = core::Ops(kind);
    k.free_slot[core::Side(bank)](bank.index, -1, &slot);
    return slot;
  }
  const int below = from < 128 ? 128 : 512;
  const int after = core::NextFree(kind, bank, from + 1, below);
  return after >= 0 ? after : core::NextFree(kind, bank, 0, below);
}

void AskBeforeReplacing(core::Kind kind, const core::BankRef& bank, int number, bool replace) {
  if (replace || !core::Occupied(kind, bank, number)) return;
  bool read = false;
  const std::optional<core::Bytes> record = core::FetchRecord(kind, bank, number, &read);
  const std::string name = record ? core::RecordName(*record) : "";
  const int next = NextFree(kind, bank, number);
  const std::string noun = Noun(kind);
  throw Asked(noun + " " + std::to_string(number) + " of the " + bank.Words() + " holds " +
                  (name.empty() ? "an item" : "\"" + name + "\""),
              nlohmann::json{{"kind", noun},
                             {"number", number},
                             {"name", sorcom_tool::Text(name).get<std::string>()},
                             {"bank", bank.scratch ? "scratch" : "synth"},
                             {"next_free", next >= 0 ? nlohmann::json(next) : nlohmann::json()}});
}

void AskBeforeReplacingBank(const core::BankRef& bank, bool replace, const std::string& what) {
  if (replace) return;
  const core::BankCounts c = core::ReadCounts(bank);
  if (c.programs + c.keymaps + c.sample_headers == 0) return;
  throw Asked(what + " replaces the " + bank.Words() + "'s " + std::to_string(c.programs) +
                  " programs, " + std::to_string(c.keymaps) + " keymaps and " +
                  std::to_string(c.sample_headers) + " sample headers",
              nlohmann::json{{"kind", "bank"},
                             {"bank", bank.scratch ? "scratch" : "synth"},
                             {"programs", c.programs},
                             {"keymaps", c.keymaps},
                             {"sample_headers", c.sample_headers}});
}

}  // namespace sorcom_panel
