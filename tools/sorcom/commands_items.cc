// The items of the synth bank and of the scratch bank, and single items of the synth.
//   programs|keymaps|headers [list] [--scratch]
//   programs|keymaps|headers show N [--scratch]
//   programs|keymaps|headers delete N... [--scratch]
//   programs|keymaps|headers insert FILE [--slot N] [--scratch]
//   programs|keymaps|headers export N -o FILE [--scratch]   (the bank's record to a file)
//   programs|keymaps|headers fetch N -o FILE                (the synth's item to a file)
//   programs|keymaps|headers store FILE [--number N]        (a record file into the synth)
//   keymaps|headers free [--hint N] [--scratch]
//   alias add ALIAS TARGET [--scratch]
//   sample delete N [--scratch] | sample name N
#include <cstring>

#include "arguments.h"
#include "bank/alias_record.h"
#include "command.h"
#include "core/bank_changes.h"
#include "core/bank_reads.h"
#include "core/item_kinds.h"
#include "failure.h"
#include "output_paths.h"
#include "records.h"
#include "sample_header_view.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool {
namespace {

using core::BankRef;
using core::Kind;
using core::KindOps;
using core::Side;

constexpr size_t kMaxRecord = 32767;

const KindOps& kPrograms = core::Ops(Kind::kPrograms);
const KindOps& kKeymaps = core::Ops(Kind::kKeymaps);
const KindOps& kHeaders = core::Ops(Kind::kHeaders);

// The bank a command works on: the synth bank of --synth, or the scratch bank.
struct Bank {
  BankRef ref;
  Json Name() const { return ref.scratch ? Json("scratch") : Json(ref.index); }
  const char* Key() const { return ref.scratch ? "bank" : "synth"; }
};

Bank ChooseBank(Context& ctx, bool scratch) {
  if (Scratch(ctx, scratch)) return Bank{BankRef::Scratch()};
  return Bank{BankRef::Synth(ctx.session->SynthBank())};
}

Json FactsJson(const core::HeaderFacts& f) {
  return Json{{"external", f.external},
              {"alias_of", f.alias_of ? Json(*f.alias_of) : Json(nullptr)},
              {"played_by", f.played_by},
              {"data_played_by", f.data_played_by}};
}

// What a program plays: for each layer its keymap, the sample headers of that keymap and
// the files behind them, as the bank holds them.
Json ProgramPlays(const BankRef& b, const Json& program) {
  Json plays = Json::array();
  if (!program.contains("keymaps")) return plays;
  for (const Json& keymap_number : program["keymaps"]) {
    const auto keymap = keymap_number.get<int>();
    Json layer{{"keymap", keymap}};
    bool read = false;
    const std::optional<Bytes> record =
        keymap >= 512 ? std::nullopt : core::FetchRecord(Kind::kKeymaps, b, keymap, &read);
    if (!record) {
      layer["missing"] = true;
      plays.push_back(layer);
      continue;
    }
    Json headers = Json::array();
    Json files = Json::array();
    for (const unsigned number : core::KeymapHeaders(*record)) {
      if (number >= 1024) continue;
      bool seen = false;
      for (const Json& earlier : headers) seen = seen || earlier.get<unsigned>() == number;
      if (seen) continue;
      headers.push_back(number);
      const std::string file = core::SampleFile(b, static_cast<int>(number));
      if (!file.empty()) files.push_back(Text(file));
    }
    layer["sample_headers"] = headers;
    layer["files"] = files;
    plays.push_back(layer);
  }
  return plays;
}

Document List(const KindOps& k, const Bank& b) {
  const bool headers = &k == &kHeaders;
  std::vector<std::string> columns = {"number", "name", "bytes"};
  if (!b.ref.scratch) columns.push_back("dirty");
  if (headers) {
    for (const char* c : {"external", "alias_of", "played_by"}) columns.push_back(c);
  }
  Table t(columns);
  for (const core::ItemRow& item : core::ListItems(k.kind, b.ref)) {
    Json row = Json::object();
    row["number"] = item.number;
    row["name"] = Text(item.name);
    row["bytes"] = item.bytes;
    if (!b.ref.scratch) row["dirty"] = item.dirty;
    if (headers) {
      const Json facts = FactsJson(core::ReadHeaderFacts(b.ref, item.number));
      row["external"] = facts["external"];
      row["alias_of"] = facts["alias_of"];
      row["played_by"] = facts["played_by"];
    }
    t.AddRow(std::move(row));
  }
  return t.Done();
}

// A record file read whole: its item header must say the length the file has.
Bytes ReadRecordFile(const std::string& file, bool whole) {
  const Bytes record = ReadFileBytes(file, kMaxRecord);
  const std::optional<core::ItemHeader> h = core::ReadItemHeader(record);
  if (!h) throw Failure(file + ": not an item record (shorter than its header)");
  if (whole && record.size() != core::kItemHeaderSize + h->data_length)
    throw Failure(file + ": not an item record (22-byte header, then its data)");
  return record;
}

// The number a record file goes to: the one given, else the record's own.
int TargetNumber(const KindOps& k, const Bytes& record, int given, const std::string& option) {
  const int number = given >= 0 ? given : static_cast<int>(core::ReadItemHeader(record)->number);
  if (number >= k.numbers)
    throw UsageError(option + ": " + std::to_string(number) + " is outside 0-" +
                     std::to_string(k.numbers - 1));
  return number;
}

Document ShowItem(Context& ctx, const KindOps& k, int number, bool scratch) {
  const Bank b = ChooseBank(ctx, scratch);
  const auto n = static_cast<int16_t>(number);
  Json doc{{b.Key(), b.Name()}, {"slot", n}};
  const Bytes record = core::ReadRecord(k.kind, b.ref, n);
  const Json fields = DescribeRecord(record);
  doc.update(fields);
  if (!b.ref.scratch) doc["dirty"] = k.dirty(b.ref.index, n) != 0;
  if (&k == &kHeaders) {
    doc.update(DecodeSampleHeader(record, core::SampleRate(b.ref, n)));
    const std::string file = core::SampleFile(b.ref, n);
    doc["file"] = file.empty() ? Json(nullptr) : Text(file);
    doc.update(FactsJson(core::ReadHeaderFacts(b.ref, n)));
  }
  if (&k == &kPrograms) doc["plays"] = ProgramPlays(b.ref, fields);
  return Record(doc);
}

Document DeleteItems(Context& ctx, const KindOps& k, const std::vector<int>& numbers,
                     bool scratch) {
  const Bank b = ChooseBank(ctx, scratch);
  Changed(ctx, b.ref.scratch, b.ref.index);
  core::DeleteItems(k.kind, b.ref, numbers);
  return Record(Json{{b.Key(), b.Name()}, {"deleted", numbers}});
}

Document InsertItem(Context& ctx, const KindOps& k, const std::string& file, int given,
                    bool scratch) {
  const Bytes record = ReadRecordFile(file, true);
  const int slot = TargetNumber(k, record, given, "--slot");
  const Bank b = ChooseBank(ctx, scratch);
  Changed(ctx, b.ref.scratch, b.ref.index);
  core::InsertRecord(k.kind, b.ref, record, slot);
  return Record(Json{{b.Key(), b.Name()}, {"slot", slot}, {"name", Text(RecordName(record))}});
}

Document ExportItem(Context& ctx, const KindOps& k, int number, const std::string& out,
                    bool scratch) {
  const Bank b = ChooseBank(ctx, scratch);
  const Bytes record = core::ReadRecord(k.kind, b.ref, number);
  RequireOutputDirectory(out);
  WriteFileBytes(out, record);
  return Record(
      Json{{b.Key(), b.Name()}, {"number", number}, {"file", Text(out)}, {"bytes", record.size()}});
}

Document FetchItem(Context& ctx, const KindOps& k, int number, const std::string& out) {
  const int16_t i = ctx.session->SynthBank();
  const auto n = static_cast<int16_t>(number);
  const int16_t size = k.size_in_synth(i, n);
  Bytes record(size > 0 ? static_cast<size_t>(size) : 1);
  CheckResult(k.get_from_synth(i, record.data(), n),
              std::string(k.singular) + " " + std::to_string(n));
  record.resize(static_cast<size_t>(size));
  RequireOutputDirectory(out);
  WriteFileBytes(out, record);
  return Record(Json{{"synth", i}, {"number", n}, {"file", Text(out)}, {"bytes", record.size()}});
}

Document StoreItem(Context& ctx, const KindOps& k, const std::string& file, int given) {
  const Bytes record = ReadRecordFile(file, false);
  const int number = TargetNumber(k, record, given, "--number");
  const int16_t i = ctx.session->SynthBank();
  Changed(ctx, false, i);
  CheckResult(k.set_in_synth(i, record.data(), static_cast<int16_t>(number),
                             static_cast<int16_t>(record.size())),
              std::string(k.singular) + " " + std::to_string(number));
  return Record(Json{{"synth", i}, {"number", number}, {"name", Text(RecordName(record))}});
}

Document FreeNumber(Context& ctx, const KindOps& k, int hint, bool scratch) {
  const Bank b = ChooseBank(ctx, scratch);
  int16_t slot = -1;
  CheckResult(k.free_slot[Side(b.ref)](b.ref.index, static_cast<int16_t>(hint), &slot),
              "free number");
  return Record(Json{{b.Key(), b.Name()}, {"free", slot < 0 ? Json(nullptr) : Json(slot)}});
}

// The arguments every item command may take; each command declares the ones it uses.
struct ItemArgs {
  int number = 0;
  std::vector<int> numbers;
  std::string file;
  int given = -1;
  bool scratch = false;
};

// One item command: its words, and what it declares and runs.
struct ItemCommand {
  const char* name;
  std::string (*description)(const KindOps& k);
  void (*declare)(CLI::App& cmd, const KindOps& k, ItemArgs& a);
  Document (*run)(Context& ctx, const KindOps& k, const ItemArgs& a);
  bool needs_free_slot = false;  // only for the kinds that have free numbers
};

std::string Range(const KindOps& k) { return "0-" + std::to_string(k.numbers - 1); }

void DeclareNumber(CLI::App& cmd, const KindOps& k, ItemArgs& a) {
  AddNumber(cmd, "N", a.number, 0, k.numbers - 1, Range(k))->required();
}
void DeclareScratch(CLI::App& cmd, ItemArgs& a) {
  cmd.add_flag("--scratch", a.scratch, "the scratch bank");
}
void DeclareOutput(CLI::App& cmd, ItemArgs& a) {
  AddFile(cmd, "-o,--output", a.file, "the record file to write")->required();
}

const ItemCommand kItemCommands[] = {
    {"list", [](const KindOps& k) { return std::string("list the ") + k.noun; },
     [](CLI::App& cmd, const KindOps&, ItemArgs& a) { DeclareScratch(cmd, a); },
     [](Context& ctx, const KindOps& k, const ItemArgs& a) {
       return List(k, ChooseBank(ctx, a.scratch));
     }},
    {"show",
     [](const KindOps& k) {
       return std::string("one ") + k.singular + ": its fields and what it plays";
     },
     [](CLI::App& cmd, const KindOps& k, ItemArgs& a) {
       DeclareNumber(cmd, k, a);
       DeclareScratch(cmd, a);
     },
     [](Context& ctx, const KindOps& k, const ItemArgs& a) {
       return ShowItem(ctx, k, a.number, a.scratch);
     }},
    {"delete", [](const KindOps& k) { return std::string("delete ") + k.noun + " from the bank"; },
     [](CLI::App& cmd, const KindOps& k, ItemArgs& a) {
       AddNumbers(cmd, "N", a.numbers, 0, k.numbers - 1, Range(k))->required();
       DeclareScratch(cmd, a);
     },
     [](Context& ctx, const KindOps& k, const ItemArgs& a) {
       return DeleteItems(ctx, k, a.numbers, a.scratch);
     }},
    {"insert",
     [](const KindOps& k) {
       return std::string("insert a ") + k.singular + " record file into the bank";
     },
     [](CLI::App& cmd, const KindOps& k, ItemArgs& a) {
       AddFile(cmd, "FILE", a.file, "the record file")->required();
       AddNumber(cmd, "--slot", a.given, 0, k.numbers - 1,
                 "the slot (default: the record's own number)");
       DeclareScratch(cmd, a);
     },
     [](Context& ctx, const KindOps& k, const ItemArgs& a) {
       return InsertItem(ctx, k, a.file, a.given, a.scratch);
     }},
    {"export",
     [](const KindOps& k) {
       return std::string("write a ") + k.singular + " of the bank to a record file";
     },
     [](CLI::App& cmd, const KindOps& k, ItemArgs& a) {
       DeclareNumber(cmd, k, a);
       DeclareOutput(cmd, a);
       DeclareScratch(cmd, a);
     },
     [](Context& ctx, const KindOps& k, const ItemArgs& a) {
       return ExportItem(ctx, k, a.number, a.file, a.scratch);
     }},
    {"fetch",
     [](const KindOps& k) {
       return std::string("write the synth's ") + k.singular + " to a record file";
     },
     [](CLI::App& cmd, const KindOps& k, ItemArgs& a) {
       DeclareNumber(cmd, k, a);
       DeclareOutput(cmd, a);
     },
     [](Context& ctx, const KindOps& k, const ItemArgs& a) {
       return FetchItem(ctx, k, a.number, a.file);
     }},
    {"store",
     [](const KindOps& k) {
       return std::string("store a ") + k.singular + " record file in the synth";
     },
     [](CLI::App& cmd, const KindOps& k, ItemArgs& a) {
       AddFile(cmd, "FILE", a.file, "the record file")->required();
       AddNumber(cmd, "-n,--number", a.given, 0, k.numbers - 1,
                 "the item number (default: the record's own)");
     },
     [](Context& ctx, const KindOps& k, const ItemArgs& a) {
       return StoreItem(ctx, k, a.file, a.given);
     }},
    {"free",
     [](const KindOps& k) { return std::string("the first unused ") + k.singular + " number"; },
     [](CLI::App& cmd, const KindOps& k, ItemArgs& a) {
       AddNumber(cmd, "--hint", a.given, 0, k.numbers - 1, "a number to take when it is free");
       DeclareScratch(cmd, a);
     },
     [](Context& ctx, const KindOps& k, const ItemArgs& a) {
       return FreeNumber(ctx, k, a.given, a.scratch);
     },
     true},
};

// `programs`, `keymaps`, `headers`: the list without a subcommand, and the item commands.
void AddKind(CLI::App& app, Context& ctx, const KindOps& k) {
  CLI::App* noun = AddCommand(
      app, k.noun, std::string("the ") + k.noun + " of the synth bank or the scratch bank", ctx,
      [&ctx, &k] { return List(k, ChooseBank(ctx, false)); });
  noun->add_flag("--scratch", ctx.options.scratch, "the scratch bank");
  for (const ItemCommand& c : kItemCommands) {
    if (c.needs_free_slot && k.free_slot[0] == nullptr) continue;
    auto a = std::make_shared<ItemArgs>();
    CLI::App* cmd = AddCommand(*noun, c.name, c.description(k), ctx,
                               [&ctx, &k, a, run = c.run] { return run(ctx, k, *a); });
    c.declare(*cmd, k, *a);
  }
}

}  // namespace

void AddItemCommands(CLI::App& app, Context& ctx) {
  AddKind(app, ctx, kPrograms);
  AddKind(app, ctx, kKeymaps);
  AddKind(app, ctx, kHeaders);

  CLI::App* alias = AddGroup(app, "alias", "sample headers that play another header's sample data");
  struct AliasArgs {
    int alias = 0;
    int target = 0;
    bool scratch = false;
  };
  auto a = std::make_shared<AliasArgs>();
  CLI::App* add =
      AddCommand(*alias, "add", "make ALIAS play the sample data of TARGET", ctx, [&ctx, a] {
        const Bank b = ChooseBank(ctx, a->scratch);
        Changed(ctx, b.ref.scratch, b.ref.index);
        const sorcom::AliasRecord record = sorcom::MakeAliasRecord(
            static_cast<uint16_t>(a->alias), static_cast<uint16_t>(a->target));
        CheckResult(b.ref.scratch ? SORCOMINSERTALIASINSCRATCHBANK(b.ref.index, record.data())
                                  : SORCOMINSERTALIASINSYNTHBANK(b.ref.index, record.data()),
                    "alias " + std::to_string(a->alias));
        return Record(Json{{b.Key(), b.Name()}, {"alias", a->alias}, {"target", a->target}});
      });
  AddNumber(*add, "ALIAS", a->alias, 0, 1023, "the sample-header number that plays the data")
      ->required();
  AddNumber(*add, "TARGET", a->target, 0, 1023, "the sample-header number whose data it plays")
      ->required();
  add->add_flag("--scratch", a->scratch, "the scratch bank");
}

void AddSampleItemCommands(CLI::App& sample, Context& ctx) {
  struct Args {
    int number = 0;
    bool scratch = false;
  };
  auto del = std::make_shared<Args>();
  CLI::App* cmd =
      AddCommand(sample, "delete", "delete a sample's data (the WAV behind a header) from the bank",
                 ctx, [&ctx, del] {
                   const Bank b = ChooseBank(ctx, del->scratch);
                   Changed(ctx, b.ref.scratch, b.ref.index);
                   const auto n = static_cast<int16_t>(del->number);
                   core::DeleteSampleData(b.ref, n);
                   return Record(Json{{b.Key(), b.Name()}, {"deleted", n}});
                 });
  AddNumber(*cmd, "N", del->number, 0, 1023, "sample-header number")->required();
  cmd->add_flag("--scratch", del->scratch, "the scratch bank");

  auto name = std::make_shared<int>(0);
  CLI::App* ask =
      AddCommand(sample, "name", "ask the synth for a sample header's name", ctx, [&ctx, name] {
        const int16_t i = ctx.session->Synth();
        char buffer[32] = {};
        SORCOMGETSAMPLENAME(i, static_cast<int16_t>(*name), buffer);
        const std::string text(buffer, strnlen(buffer, 17));
        return Record(Json{
            {"synth", i}, {"number", *name}, {"name", text.empty() ? Json(nullptr) : Text(text)}});
      });
  AddNumber(*ask, "N", *name, 0, 1023, "sample-header number")->required();
}

}  // namespace sorcom_tool
