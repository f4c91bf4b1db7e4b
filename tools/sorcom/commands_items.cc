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

#include "command.h"
#include "core/bank_changes.h"
#include "core/bank_reads.h"
#include "core/item_kinds.h"
#include "failure.h"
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

void AddKind(CLI::App& app, Context& ctx, const KindOps& k) {
  CLI::App* noun = app.add_subcommand(
      k.noun, std::string("the ") + k.noun + " of the synth bank or the scratch bank");
  const std::string range = "0-" + std::to_string(k.numbers - 1);
  noun->add_flag("--scratch", ctx.options.scratch, "the scratch bank");
  noun->callback([&ctx, &k, noun] {
    if (!noun->get_subcommands().empty()) return;
    ctx.run = [&ctx, &k] { return List(k, ChooseBank(ctx, false)); };
  });
  {
    auto scratch = std::make_shared<bool>(false);
    CLI::App* cmd = AddCommand(*noun, "list", std::string("list the ") + k.noun, ctx,
                               [&ctx, &k, scratch] { return List(k, ChooseBank(ctx, *scratch)); });
    cmd->add_flag("--scratch", *scratch, "the scratch bank");
  }
  {
    struct Args {
      int number = 0;
      bool scratch = false;
    };
    auto a = std::make_shared<Args>();
    CLI::App* cmd = AddCommand(
        *noun, "show", std::string("one ") + k.singular + ": its fields and what it plays", ctx,
        [&ctx, &k, a] {
          const Bank b = ChooseBank(ctx, a->scratch);
          const auto n = static_cast<int16_t>(a->number);
          Json doc{{b.Key(), b.Name()}, {"slot", n}};
          const Bytes record = core::ReadRecord(k.kind, b.ref, n);
          const Json fields = DescribeRecord(record);
          for (auto it = fields.begin(); it != fields.end(); ++it) doc[it.key()] = it.value();
          if (!b.ref.scratch) doc["dirty"] = k.dirty(b.ref.index, n) != 0;
          if (&k == &kHeaders) {
            const Json decoded = DecodeSampleHeader(record, core::SampleRate(b.ref, n));
            for (auto it = decoded.begin(); it != decoded.end(); ++it) doc[it.key()] = it.value();
            const std::string file = core::SampleFile(b.ref, n);
            doc["file"] = file.empty() ? Json(nullptr) : Text(file);
            const Json facts = FactsJson(core::ReadHeaderFacts(b.ref, n));
            for (auto it = facts.begin(); it != facts.end(); ++it) doc[it.key()] = it.value();
          }
          if (&k == &kPrograms) doc["plays"] = ProgramPlays(b.ref, fields);
          return Record(doc);
        });
    cmd->add_option("N", a->number, range)->required()->check(CLI::Range(0, k.numbers - 1));
    cmd->add_flag("--scratch", a->scratch, "the scratch bank");
  }
  {
    struct Args {
      std::vector<int> numbers;
      bool scratch = false;
    };
    auto a = std::make_shared<Args>();
    CLI::App* cmd = AddCommand(*noun, "delete", std::string("delete ") + k.noun + " from the bank",
                               ctx, [&ctx, &k, a] {
                                 const Bank b = ChooseBank(ctx, a->scratch);
                                 Changed(ctx, b.ref.scratch, b.ref.index);
                                 core::DeleteItems(k.kind, b.ref, a->numbers);
                                 return Record(Json{{b.Key(), b.Name()}, {"deleted", a->numbers}});
                               });
    cmd->add_option("N", a->numbers, range)->required()->check(CLI::Range(0, k.numbers - 1));
    cmd->add_flag("--scratch", a->scratch, "the scratch bank");
  }
  {
    struct Args {
      std::string file;
      int slot = -1;
      bool scratch = false;
    };
    auto a = std::make_shared<Args>();
    CLI::App* cmd = AddCommand(
        *noun, "insert", std::string("insert a ") + k.singular + " record file into the bank", ctx,
        [&ctx, &k, a] {
          const Bytes record = ReadFileBytes(a->file, kMaxRecord);
          if (record.size() < 22 || record.size() != Le16(record.data() + 4) + 22u) {
            throw Failure(a->file + ": not an item record (22-byte header, then its data)");
          }
          const int slot = a->slot >= 0 ? a->slot : static_cast<int>(Le16(record.data() + 2));
          if (slot >= k.numbers)
            throw UsageError("--slot: " + std::to_string(slot) + " is outside " +
                             std::to_string(k.numbers));
          const Bank b = ChooseBank(ctx, a->scratch);
          Changed(ctx, b.ref.scratch, b.ref.index);
          core::InsertRecord(k.kind, b.ref, record, slot);
          return Record(
              Json{{b.Key(), b.Name()}, {"slot", slot}, {"name", Text(RecordName(record))}});
        });
    cmd->add_option("FILE", a->file, "the record file")->required();
    cmd->add_option("--slot", a->slot, "the slot (default: the record's own number)")
        ->check(CLI::Range(0, k.numbers - 1));
    cmd->add_flag("--scratch", a->scratch, "the scratch bank");
  }
  {
    struct Args {
      int number = 0;
      std::string out;
      bool scratch = false;
    };
    auto a = std::make_shared<Args>();
    CLI::App* cmd = AddCommand(
        *noun, "export", std::string("write a ") + k.singular + " of the bank to a record file",
        ctx, [&ctx, &k, a] {
          const Bank b = ChooseBank(ctx, a->scratch);
          const Bytes record = core::ReadRecord(k.kind, b.ref, a->number);
          WriteFileBytes(a->out, record);
          return Record(Json{{b.Key(), b.Name()},
                             {"number", a->number},
                             {"file", Text(a->out)},
                             {"bytes", record.size()}});
        });
    cmd->add_option("N", a->number, range)->required()->check(CLI::Range(0, k.numbers - 1));
    cmd->add_option("-o,--output", a->out, "the record file to write")->required();
    cmd->add_flag("--scratch", a->scratch, "the scratch bank");
  }
  {
    struct Args {
      int number = 0;
      std::string out;
    };
    auto a = std::make_shared<Args>();
    CLI::App* cmd = AddCommand(
        *noun, "fetch", std::string("write the synth's ") + k.singular + " to a record file", ctx,
        [&ctx, &k, a] {
          const int16_t i = ctx.session->SynthBank();
          const auto n = static_cast<int16_t>(a->number);
          const int16_t size = k.size_in_synth(i, n);
          Bytes record(size > 0 ? static_cast<size_t>(size) : 1);
          CheckResult(k.get_from_synth(i, record.data(), n),
                      std::string(k.singular) + " " + std::to_string(n));
          record.resize(static_cast<size_t>(size));
          WriteFileBytes(a->out, record);
          return Record(
              Json{{"synth", i}, {"number", n}, {"file", Text(a->out)}, {"bytes", record.size()}});
        });
    cmd->add_option("N", a->number, range)->required()->check(CLI::Range(0, k.numbers - 1));
    cmd->add_option("-o,--output", a->out, "the record file to write")->required();
  }
  {
    struct Args {
      std::string file;
      int number = -1;
    };
    auto a = std::make_shared<Args>();
    CLI::App* cmd = AddCommand(
        *noun, "store", std::string("store a ") + k.singular + " record file in the synth", ctx,
        [&ctx, &k, a] {
          const Bytes record = ReadFileBytes(a->file, kMaxRecord);
          if (record.size() < 22)
            throw Failure(a->file + ": not an item record (shorter than its header)");
          const int number = a->number >= 0 ? a->number : static_cast<int>(Le16(record.data() + 2));
          if (number >= k.numbers)
            throw UsageError("--number: " + std::to_string(number) + " is outside " +
                             std::to_string(k.numbers));
          const int16_t i = ctx.session->SynthBank();
          Changed(ctx, false, i);
          CheckResult(k.set_in_synth(i, record.data(), static_cast<int16_t>(number),
                                     static_cast<int16_t>(record.size())),
                      std::string(k.singular) + " " + std::to_string(number));
          return Record(Json{{"synth", i}, {"number", number}, {"name", Text(RecordName(record))}});
        });
    cmd->add_option("FILE", a->file, "the record file")->required();
    cmd->add_option("-n,--number", a->number, "the item number (default: the record's own)")
        ->check(CLI::Range(0, k.numbers - 1));
  }
  if (k.free_slot[0] != nullptr) {
    struct Args {
      int hint = -1;
      bool scratch = false;
    };
    auto a = std::make_shared<Args>();
    CLI::App* cmd = AddCommand(
        *noun, "free", std::string("the first unused ") + k.singular + " number", ctx,
        [&ctx, &k, a] {
          const Bank b = ChooseBank(ctx, a->scratch);
          int16_t slot = -1;
          CheckResult(k.free_slot[Side(b.ref)](b.ref.index, static_cast<int16_t>(a->hint), &slot),
                      "free number");
          return Record(Json{{b.Key(), b.Name()}, {"free", slot < 0 ? Json(nullptr) : Json(slot)}});
        });
    cmd->add_option("--hint", a->hint, "a number to take when it is free")
        ->check(CLI::Range(0, k.numbers - 1));
    cmd->add_flag("--scratch", a->scratch, "the scratch bank");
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
        const uint8_t record[6] = {5,
                                   0,
                                   static_cast<uint8_t>(a->alias & 0xFF),
                                   static_cast<uint8_t>(a->alias >> 8),
                                   static_cast<uint8_t>(a->target & 0xFF),
                                   static_cast<uint8_t>(a->target >> 8)};
        CheckResult(b.ref.scratch ? SORCOMINSERTALIASINSCRATCHBANK(b.ref.index, record)
                                  : SORCOMINSERTALIASINSYNTHBANK(b.ref.index, record),
                    "alias " + std::to_string(a->alias));
        return Record(Json{{b.Key(), b.Name()}, {"alias", a->alias}, {"target", a->target}});
      });
  add->add_option("ALIAS", a->alias, "the sample-header number that plays the data")
      ->required()
      ->check(CLI::Range(0, 1023));
  add->add_option("TARGET", a->target, "the sample-header number whose data it plays")
      ->required()
      ->check(CLI::Range(0, 1023));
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
  cmd->add_option("N", del->number, "sample-header number")->required()->check(CLI::Range(0, 1023));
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
  ask->add_option("N", *name, "sample-header number")->required()->check(CLI::Range(0, 1023));
}

}  // namespace sorcom_tool
