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
#include "failure.h"
#include "records.h"
#include "sample_header_view.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool {
namespace {

// Registers the commands that list, show, change and copy programs, keymaps and sample headers,
// plus the alias and sample commands. One AddKind serves three kinds: each KindOps table holds the
// SORCOM functions of its kind, and the side chosen by ChooseBank indexes the synth/scratch pairs
// in it. Bank records are read through FetchRecord, which ReadRecord wraps to turn an empty slot
// or failed copy into a Failure. The fetch and store commands use the table's separate in-synth
// functions instead of the bank pairs. Handlers that modify a bank or the synth call Changed
// first, after their own checks of a record file.
constexpr int16_t kScratchBank = 0;
// Bytes per entry in the name lists: the item number is the little-endian word at the start, and
// EntryName takes the name from the same entry. Three items need 54 bytes.
constexpr size_t kEntrySize = 18;
// The largest int16_t, the type in which the store command hands the record's size to the synth.
constexpr size_t kMaxRecord = 32767;

// The two-element arrays are indexed by Bank::side. The plain pointers have no scratch
// counterpart: dirty may be asked for the synth bank alone, and the last three work on the synth's
// own item.
struct KindOps {
  const char* noun;
  const char* singular;
  int numbers;  // 512 or 1024
  int16_t (*count[2])(int16_t);
  int16_t (*names[2])(int16_t, uint8_t*);
  int16_t (*size[2])(int16_t, int16_t);
  int16_t (*get[2])(int16_t, uint8_t*, int16_t);
  int16_t (*remove[2])(int16_t, int16_t);
  int16_t (*insert[2])(int16_t, const uint8_t*, int16_t);
  int16_t (*free_slot[2])(int16_t, int16_t, int16_t*);  // null for programs
  int16_t (*dirty)(int16_t, int16_t);
  int16_t (*size_in_synth)(int16_t, int16_t);
  int16_t (*get_from_synth)(int16_t, uint8_t*, int16_t);
  int16_t (*set_in_synth)(int16_t, const uint8_t*, int16_t, int16_t);
};

// Index 0: the synth bank, 1: the scratch bank.
const KindOps kPrograms{
    "programs",
    "program",
    512,
    {SORCOMGETNUMBEROFPROGRAMSINSYNTH, SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK},
    {SORCOMGETPROGRAMNAMESANDIDSINSYNTH, SORCOMGETPROGRAMNAMESANDIDSINSCRATCHBANK},
    {SORCOMGETSIZEOFPROGRAMINSYNTHBANK, SORCOMGETSIZEOFPROGRAMINSCRATCHBANK},
    {SORCOMGETPROGRAMINSYNTHBANK, SORCOMGETPROGRAMINSCRATCHBANK},
    {SORCOMDELETEPROGRAMINSYNTHBANK, SORCOMDELETEPROGRAMINSCRATCHBANK},
    {SORCOMINSERTPROGRAMINSYNTHBANK, SORCOMINSERTPROGRAMINSCRATCHBANK},
    {nullptr, nullptr},
    SORCOMISPROGRAMDIRTY,
    SORCOMGETSIZEOFPROGRAMINSYNTH,
    SORCOMGETPROGRAMFROMSYNTH,
    SORCOMSETPROGRAMINSYNTH};
const KindOps kKeymaps{
    "keymaps",
    "keymap",
    512,
    {SORCOMGETNUMBEROFKEYMAPSINSYNTH, SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK},
    {SORCOMGETKEYMAPNAMESANDIDSINSYNTH, SORCOMGETKEYMAPNAMESANDIDSINSCRATCHBANK},
    {SORCOMGETSIZEOFKEYMAPINSYNTHBANK, SORCOMGETSIZEOFKEYMAPINSCRATCHBANK},
    {SORCOMGETKEYMAPINSYNTHBANK, SORCOMGETKEYMAPINSCRATCHBANK},
    {SORCOMDELETEKEYMAPINSYNTHBANK, SORCOMDELETEKEYMAPINSCRATCHBANK},
    {SORCOMINSERTKEYMAPINSYNTHBANK, SORCOMINSERTKEYMAPINSCRATCHBANK},
    {SORCOMFINDUNUSEDKEYMAPSLOTINSYNTHBANK, SORCOMFINDUNUSEDKEYMAPSLOTINSCRATCHBANK},
    SORCOMISKEYMAPDIRTY,
    SORCOMGETSIZEOFKEYMAPINSYNTH,
    SORCOMGETKEYMAPFROMSYNTH,
    SORCOMSETKEYMAPINSYNTH};
const KindOps kHeaders{
    "headers",
    "sample header",
    1024,
    {SORCOMGETNUMBEROFSAMPLESINSYNTH, SORCOMGETNUMBEROFSAMPLESINSCRATCHBANK},
    {SORCOMGETSAMPLENAMESANDIDSINSYNTH, SORCOMGETSAMPLENAMESANDIDSINSCRATCHBANK},
    {SORCOMGETSIZEOFSAMPLEHDRINSYNTHBANK, SORCOMGETSIZEOFSAMPLEHDRINSCRATCHBANK},
    {SORCOMGETSAMPLEHDRINSYNTHBANK, SORCOMGETSAMPLEHDRINSCRATCHBANK},
    {SORCOMDELETESAMPLEHDRINSYNTHBANK, SORCOMDELETESAMPLEHDRINSCRATCHBANK},
    {SORCOMINSERTSAMPLEHDRINSYNTHBANK, SORCOMINSERTSAMPLEHDRINSCRATCHBANK},
    {SORCOMFINDUNUSEDSAMPLESLOTINSYNTHBANK, SORCOMFINDUNUSEDSAMPLESLOTINSCRATCHBANK},
    SORCOMISSAMPLEDIRTY,
    SORCOMGETSIZEOFSAMPLEHDRINSYNTH,
    SORCOMGETSAMPLEHDRFROMSYNTH,
    SORCOMSETSAMPLEHDRINSYNTH};

// The bank a command works on: the synth bank of --synth, or the scratch bank.
struct Bank {
  // Also the index into the KindOps pairs, so other values would read past them.
  int side;  // 0 synth, 1 scratch
  int16_t index;
  // Name and Key together form the first output field: "synth": 2 for synth bank 2, or "bank":
  // "scratch".
  Json Name() const { return side == 0 ? Json(index) : Json("scratch"); }
  const char* Key() const { return side == 0 ? "synth" : "bank"; }
};

// Scratch gets the command's own flag and ctx, whose options hold the flag given directly after
// the noun. The session is asked for a synth bank only when the scratch bank is not chosen.
Bank ChooseBank(Context& ctx, bool scratch) {
  if (Scratch(ctx, scratch)) return Bank{1, kScratchBank};
  return Bank{0, ctx.session->SynthBank()};
}

// Why the bank kept sample header `n` that was to be deleted: keymaps still play it, or
// it plays data the synth holds of its own (no downloaded sample), or an alias plays it.
std::string WhyHeaderStays(const Bank& b, int n) {
  const auto number = static_cast<int16_t>(n);
  const int16_t plays = b.side == 0 ? SORCOMGETSAMPLEHDRUSAGECOUNTINSYNTHBANK(b.index, number)
                                    : SORCOMGETSAMPLEHDRUSAGECOUNTINSCRATCHBANK(b.index, number);
  if (plays > 0) {
    return "keymaps still play it (" + std::to_string(plays) +
           (plays == 1 ? " entry" : " entries") + "); change or delete them first";
  }
  const int16_t external = b.side == 0 ? SORCOMISSAMPLEEXTERNALINSYNTH(b.index, number)
                                       : SORCOMISSAMPLEEXTERNALINSCRATCHBANK(b.index, number);
  if (external == 0) return "it plays the synth's own sample data, not a downloaded sample";
  return "an alias of it is still played; change or delete those keymaps first";
}

// The record in `number`, or nothing when the slot is empty (false) or the record could
// not be read. Through the service another program may replace the record between the
// size asked for and the copy, so the copy goes into room for the largest record a slot
// holds and is then cut to the record's own length.
bool FetchRecord(const KindOps& k, const Bank& b, int16_t number, Bytes& record, bool& read) {
  // Two results are kept apart: the return value says whether the slot holds something, and read
  // says whether the copy succeeded. Clearing it first gives it a defined value on the early
  // return too.
  read = false;
  // The size serves as a presence test and is not used to size the buffer.
  if (k.size[b.side](b.index, number) <= 0) return false;
  constexpr size_t kLargestRecord = 0xFFFF;
  record.assign(kLargestRecord, 0);
  // Only a result of exactly 1 counts as a successful copy. The function still returns true
  // otherwise, so a caller that needs the contents has to look at read.
  read = k.get[b.side](b.index, record.data(), number) == 1;
  CutToOwnLength(record);
  return true;
}

Bytes ReadRecord(const KindOps& k, const Bank& b, int16_t number) {
  Bytes record;
  bool read = false;
  if (!FetchRecord(k, b, number, record, read)) {
    throw Failure(std::string("no ") + k.singular + " " + std::to_string(number) + " in the " +
                  (b.side == 0 ? "synth bank" : "scratch bank"));
  }
  if (!read) {
    throw Failure(std::string("the ") + k.singular + " " + std::to_string(number) +
                  " could not be read");
  }
  return record;
}

Json HeaderFacts(const Bank& b, int16_t number) {
  int16_t target = -1;
  const bool alias =
      (b.side == 0 ? SORCOMISSAMPLEANALIASINSYNTH(b.index, number, &target)
                   : SORCOMISSAMPLEANALIASINSCRATCHBANK(b.index, number, &target)) != 0;
  const bool external = (b.side == 0 ? SORCOMISSAMPLEEXTERNALINSYNTH(b.index, number)
                                     : SORCOMISSAMPLEEXTERNALINSCRATCHBANK(b.index, number)) != 0;
  return Json{
      {"external", external},
      {"alias_of", alias ? Json(target) : Json(nullptr)},
      {"played_by", b.side == 0 ? SORCOMGETSAMPLEHDRUSAGECOUNTINSYNTHBANK(b.index, number)
                                : SORCOMGETSAMPLEHDRUSAGECOUNTINSCRATCHBANK(b.index, number)},
      {"data_played_by", b.side == 0 ? SORCOMGETSAMPLEUSAGECOUNTINSYNTHBANK(b.index, number)
                                     : SORCOMGETSAMPLEUSAGECOUNTINSCRATCHBANK(b.index, number)}};
}

std::string SampleFile(const Bank& b, int16_t number) {
  char file[1024] = {};
  const int16_t r = b.side == 0
                        ? SORCOMGETSAMPLEFILENAMEINSYNTH(b.index, number, file, sizeof file)
                        : SORCOMGETSAMPLEFILENAMEINSCRATCHBANK(b.index, number, file, sizeof file);
  return r == SORCOM_OK ? std::string(file, strnlen(file, sizeof file)) : "";
}

uint32_t SampleRate(const Bank& b, int16_t number) {
  return b.side == 0 ? SORCOMGETSAMPLERATEOFSAMPLEINSYNTH(b.index, number)
                     : SORCOMGETSAMPLERATEOFSAMPLEINSCRATCHBANK(b.index, number);
}

// What a program plays: for each layer its keymap, the sample headers of that keymap and
// the files behind them, as the bank holds them.
Json ProgramPlays(const Bank& b, const Json& program) {
  Json plays = Json::array();
  // A description without keymaps gives an empty array rather than an exception from the lookup.
  if (!program.contains("keymaps")) return plays;
  for (const Json& keymap_number : program["keymaps"]) {
    const auto keymap = keymap_number.get<int>();
    Json layer{{"keymap", keymap}};
    Bytes record;
    bool read = false;
    // The number comes from the program's data, so it is checked before the cast and the lookup. A
    // number of 512 or more and an empty slot are both shown as a layer marked missing, which
    // keeps the remaining layers in the output.
    if (keymap >= 512 || !FetchRecord(kKeymaps, b, static_cast<int16_t>(keymap), record, read)) {
      layer["missing"] = true;
      plays.push_back(layer);
      continue;
    }
    Json headers = Json::array();
    Json files = Json::array();
    // The default array lets a keymap whose description lists no sample headers produce empty
    // lists.
    for (const Json& h : DescribeRecord(record).value("sample_headers", Json::array())) {
      const auto number = h.get<int>();
      // Numbers beyond the 1024 header slots are dropped without a mark, unlike keymaps.
      if (number >= 1024) continue;
      bool seen = false;
      // A linear search keeps the first occurrence: 5, 7, 5 becomes 5, 7. It also means each
      // header's file is looked up once per layer.
      for (const Json& earlier : headers) seen = seen || earlier.get<int>() == number;
      if (seen) continue;
      headers.push_back(number);
      const std::string file = SampleFile(b, static_cast<int16_t>(number));
      // Headers without a file name add nothing, so files can be shorter than sample_headers and
      // the two can't be matched by position.
      if (!file.empty()) files.push_back(Text(file));
    }
    layer["sample_headers"] = headers;
    layer["files"] = files;
    plays.push_back(layer);
  }
  return plays;
}

Document List(const KindOps& k, const Bank& b) {
  // Compares addresses, not contents, to find out whether the header columns apply.
  const bool headers = &k == &kHeaders;
  std::vector<std::string> columns = {"number", "name", "bytes"};
  // The conditions for adding columns are repeated where the rows are filled; change both together
  // so that rows and columns agree.
  if (b.side == 0) columns.push_back("dirty");
  if (headers) {
    for (const char* c : {"external", "alias_of", "played_by"}) columns.push_back(c);
  }
  Table t(columns);
  const int16_t count = k.count[b.side](b.index);
  // Besides an empty bank this catches a negative count, which would turn into a huge buffer size
  // in the cast below. The table returned has its columns but no rows.
  if (count <= 0) return t.Done();
  std::vector<uint8_t> buffer(kEntrySize * static_cast<size_t>(count));
  const int16_t entries = k.names[b.side](b.index, buffer.data());
  // The buffer was sized from count, so entries is not trusted beyond it: with count 10 and
  // entries 12 the loop stops after 10. Fewer entries, or a negative result, end it sooner.
  for (int16_t e = 0; e < entries && e < count; ++e) {
    const uint8_t* entry = buffer.data() + kEntrySize * static_cast<size_t>(e);
    const auto number = static_cast<int16_t>(Le16(entry));
    Json row = Json::object();
    row["number"] = number;
    row["name"] = Text(EntryName(entry));
    // The name list carries no size, so each row asks the bank for it separately.
    row["bytes"] = k.size[b.side](b.index, number);
    if (b.side == 0) row["dirty"] = k.dirty(b.index, number) != 0;
    if (headers) {
      // The list takes three of these facts; data_played_by appears in the show command.
      const Json facts = HeaderFacts(b, number);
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
          const Bytes record = ReadRecord(k, b, n);
          const Json fields = DescribeRecord(record);
          for (auto it = fields.begin(); it != fields.end(); ++it) doc[it.key()] = it.value();
          if (b.side == 0) doc["dirty"] = k.dirty(b.index, n) != 0;
          if (&k == &kHeaders) {
            const Json decoded = DecodeSampleHeader(record, SampleRate(b, n));
            for (auto it = decoded.begin(); it != decoded.end(); ++it) doc[it.key()] = it.value();
            const std::string file = SampleFile(b, n);
            doc["file"] = file.empty() ? Json(nullptr) : Text(file);
            const Json facts = HeaderFacts(b, n);
            for (auto it = facts.begin(); it != facts.end(); ++it) doc[it.key()] = it.value();
          }
          if (&k == &kPrograms) doc["plays"] = ProgramPlays(b, fields);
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
    CLI::App* cmd = AddCommand(
        *noun, "delete", std::string("delete ") + k.noun + " from the bank", ctx, [&ctx, &k, a] {
          const Bank b = ChooseBank(ctx, a->scratch);
          Changed(ctx, b.side == 1, b.index);
          Json deleted = Json::array();
          for (int n : a->numbers) {
            if (k.size[b.side](b.index, static_cast<int16_t>(n)) <= 0) {
              throw Failure(std::string("no ") + k.singular + " " + std::to_string(n) + " in the " +
                            (b.side == 0 ? "synth bank" : "scratch bank"));
            }
            CheckResult(k.remove[b.side](b.index, static_cast<int16_t>(n)),
                        std::string(k.singular) + " " + std::to_string(n));
            // The library keeps a sample header that is still played, and answers success.
            if (k.size[b.side](b.index, static_cast<int16_t>(n)) > 0) {
              throw Failure(std::string(k.singular) + " " + std::to_string(n) +
                            " stays: " + WhyHeaderStays(b, n));
            }
            deleted.push_back(n);
          }
          return Record(Json{{b.Key(), b.Name()}, {"deleted", deleted}});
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
          Changed(ctx, b.side == 1, b.index);
          CheckResult(k.insert[b.side](b.index, record.data(), static_cast<int16_t>(slot)),
                      std::string(k.singular) + " " + std::to_string(slot));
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
          const Bytes record = ReadRecord(k, b, static_cast<int16_t>(a->number));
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
          CheckResult(k.free_slot[b.side](b.index, static_cast<int16_t>(a->hint), &slot),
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
        Changed(ctx, b.side == 1, b.index);
        const uint8_t record[6] = {5,
                                   0,
                                   static_cast<uint8_t>(a->alias & 0xFF),
                                   static_cast<uint8_t>(a->alias >> 8),
                                   static_cast<uint8_t>(a->target & 0xFF),
                                   static_cast<uint8_t>(a->target >> 8)};
        CheckResult(b.side == 0 ? SORCOMINSERTALIASINSYNTHBANK(b.index, record)
                                : SORCOMINSERTALIASINSCRATCHBANK(b.index, record),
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
                   Changed(ctx, b.side == 1, b.index);
                   const auto n = static_cast<int16_t>(del->number);
                   CheckResult(b.side == 0 ? SORCOMDELETESAMPLEINSYNTHBANK(b.index, n)
                                           : SORCOMDELETESAMPLEINSCRATCHBANK(b.index, n),
                               "sample " + std::to_string(n));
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
