// Whole banks, the synth's memory as a whole, and moving programs between banks.
//   bank status [--scratch]
//   bank open FILE [--scratch]             (into the synth: reset, then the bank is sent)
//   bank save -o FILE [--scratch]
//   bank copy --to-scratch | --to-synth
//   bank refresh                           (read the synth bank from the synth again)
//   bank sync                              (refresh when another program changed the synth)
//   bank undo [--scratch]                  (an edit and its inverse were made)
//   bank clear                             (empty the scratch bank)
//   bank database open|save [--scratch]    (calls of older applications, not in the help)
//   synth reset
//   syx export -o FILE
//   program transfer N --to-scratch [--slot S] | --to-synth [--number P]
//   sample load FILE (--program N | --drum NOTE) [-k KEY] [--loop]
#include <cstring>

#include "command.h"
#include "failure.h"
#include "records.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool {
namespace {

constexpr int16_t kScratchBank = 0;

std::string CurrentBankName(int16_t synth) {
  char bank[512] = {};
  SORCOMGETCURRENTBANKNAME(synth, bank, sizeof bank);
  return std::string(bank, strnlen(bank, sizeof bank));
}

Json Counts(bool scratch, int16_t index) {
  if (scratch) {
    return Json{{"programs", SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(index)},
                {"keymaps", SORCOMGETNUMBEROFKEYMAPSINSCRATCHBANK(index)},
                {"sample_headers", SORCOMGETNUMBEROFSAMPLESINSCRATCHBANK(index)}};
  }
  return Json{{"programs", SORCOMGETNUMBEROFPROGRAMSINSYNTH(index)},
              {"keymaps", SORCOMGETNUMBEROFKEYMAPSINSYNTH(index)},
              {"sample_headers", SORCOMGETNUMBEROFSAMPLESINSYNTH(index)}};
}

Json Numbers(uint32_t packed, bool two) {
  Json n = Json::array();
  n.push_back(packed & 0xFFFF);
  if (two) n.push_back(packed >> 16);
  return n;
}

// The size of a record in a bank's slot, read into a buffer of exactly that size.
Bytes ProgramOf(bool scratch, int16_t index, int16_t number) {
  const int16_t size = scratch ? SORCOMGETSIZEOFPROGRAMINSCRATCHBANK(index, number)
                               : SORCOMGETSIZEOFPROGRAMINSYNTHBANK(index, number);
  if (size <= 0) {
    throw Failure("no program " + std::to_string(number) + " in the " +
                  (scratch ? "scratch bank" : "synth bank"));
  }
  Bytes record(static_cast<size_t>(size));
  const int16_t got = scratch ? SORCOMGETPROGRAMINSCRATCHBANK(index, record.data(), number)
                              : SORCOMGETPROGRAMINSYNTHBANK(index, record.data(), number);
  if (got != 1) throw Failure("the program " + std::to_string(number) + " could not be read");
  return record;
}

}  // namespace

void AddBankCommands(CLI::App& app, Context& ctx) {
  CLI::App* bank =
      AddGroup(app, "bank", "whole banks: status, bank files, copies, refresh and sync");
  {
    auto scratch = std::make_shared<bool>(false);
    CLI::App* cmd = AddCommand(
        *bank, "status", "item counts, dirty state and the bank file", ctx, [&ctx, scratch] {
          if (Scratch(ctx, *scratch)) {
            Json doc{{"bank", "scratch"},
                     {"dirty", ctx.session->kept() != nullptr
                                   ? ctx.session->kept()->ScratchDirty()
                                   : SORCOMISSCRATCHBANKDIRTY(kScratchBank) != 0}};
            const Json counts = Counts(true, kScratchBank);
            for (auto it = counts.begin(); it != counts.end(); ++it) doc[it.key()] = it.value();
            return Record(doc);
          }
          const int16_t i = ctx.session->SynthBank();
          const bool dirty = ctx.session->kept() != nullptr ? ctx.session->kept()->SynthDirty(i)
                                                            : SORCOMISSYNTHBANKDIRTY(i) != 0;
          Json doc{{"synth", i}, {"dirty", dirty}, {"bank_file", Text(CurrentBankName(i))}};
          const Json counts = Counts(false, i);
          for (auto it = counts.begin(); it != counts.end(); ++it) doc[it.key()] = it.value();
          return Record(doc);
        });
    cmd->add_flag("--scratch", *scratch, "the scratch bank");
  }
  {
    struct Args {
      std::string file;
      bool scratch = false;
    };
    auto a = std::make_shared<Args>();
    CLI::App* cmd = AddCommand(
        *bank, "open", "open a bank file into the synth (reset, then send) or the scratch bank",
        ctx, [&ctx, a] {
          RequireReadableFile(a->file);
          if (Scratch(ctx, a->scratch)) {
            Changed(ctx, true, 0);
            CheckResult(SORCOMOPENSORVELLOBANKFILEINTOSCRATCHBANK(kScratchBank, a->file.c_str()),
                        a->file);
            Json doc{{"bank", "scratch"}, {"file", Text(a->file)}};
            const Json counts = Counts(true, kScratchBank);
            for (auto it = counts.begin(); it != counts.end(); ++it) doc[it.key()] = it.value();
            return Record(doc);
          }
          const int16_t i = ctx.session->SynthBank();
          Changed(ctx, false, i);
          CheckResult(SORCOMOPENSORVELLOBANKFILEINTOSYNTHBANK(i, a->file.c_str()), a->file);
          Json doc{{"synth", i}, {"file", Text(a->file)}};
          const Json counts = Counts(false, i);
          for (auto it = counts.begin(); it != counts.end(); ++it) doc[it.key()] = it.value();
          return Record(doc);
        });
    cmd->add_option("FILE", a->file, "the bank file (.sbf)")->required();
    cmd->add_flag("--scratch", a->scratch, "into the scratch bank (nothing is sent)");
  }
  {
    struct Args {
      std::string file;
      bool scratch = false;
    };
    auto a = std::make_shared<Args>();
    CLI::App* cmd = AddCommand(
        *bank, "save", "save the synth bank or the scratch bank to a bank file", ctx, [&ctx, a] {
          if (Scratch(ctx, a->scratch)) {
            CheckResult(SORCOMSAVESCRATCHBANKTOSORVELLOBANKFILE(kScratchBank, a->file.c_str(), 0),
                        a->file);
            Changed(ctx, true, 0);
            return Record(Json{{"bank", "scratch"}, {"file", Text(a->file)}});
          }
          const int16_t i = ctx.session->SynthBank();
          CheckResult(SORCOMSAVESYNTHBANKTOSORVELLOBANKFILE(i, a->file.c_str(), 0), a->file);
          Changed(ctx, false, i);
          return Record(Json{{"synth", i}, {"file", Text(a->file)}});
        });
    cmd->add_option("-o,--output", a->file, "the bank file to write")->required();
    cmd->add_flag("--scratch", a->scratch, "the scratch bank");
  }
  {
    struct Args {
      bool to_scratch = false;
      bool to_synth = false;
    };
    auto a = std::make_shared<Args>();
    CLI::App* cmd = AddCommand(
        *bank, "copy", "copy the whole synth bank into the scratch bank, or back", ctx, [&ctx, a] {
          if (!a->to_scratch && !a->to_synth) throw UsageError("give --to-scratch or --to-synth");
          const int16_t i = ctx.session->SynthBank();
          Changed(ctx, a->to_scratch, i);
          if (a->to_scratch) {
            CheckResult(SORCOMCOPYENTIRESYNTHBANKTOSCRATCHBANK(i, kScratchBank),
                        "copy to the scratch bank");
          } else {
            CheckResult(SORCOMCOPYENTIRESCRATCHBANKTOSYNTHBANK(i, kScratchBank),
                        "copy to the synth");
          }
          return Record(Json{{"synth", i}, {"to", a->to_scratch ? "scratch" : "synth"}});
        });
    auto* s = cmd->add_flag("--to-scratch", a->to_scratch, "synth bank into the scratch bank");
    auto* y =
        cmd->add_flag("--to-synth", a->to_synth, "scratch bank into the synth (reset, then send)");
    s->excludes(y);
  }
  AddCommand(*bank, "refresh", "read the synth bank from the synth again (quick load or full read)",
             ctx, [&ctx] {
               const int16_t i = ctx.session->Synth();
               SORCOMGETALLDATABASEINFO(i);
               Changed(ctx, false, i);
               Json doc{{"synth", i}};
               const Json counts = Counts(false, i);
               for (auto it = counts.begin(); it != counts.end(); ++it) doc[it.key()] = it.value();
               return Record(doc);
             });
  AddCommand(*bank, "sync", "refresh the synth bank when another program announced a change", ctx,
             [&ctx] {
               const int16_t i = ctx.session->SynthBank();
               const bool refreshed = SORCOMSYNCSYNTHBANKDATA(i) != 0;
               if (refreshed) Changed(ctx, false, i);
               return Record(Json{{"synth", i}, {"refreshed", refreshed}});
             });
  {
    auto scratch = std::make_shared<bool>(false);
    CLI::App* cmd = AddCommand(
        *bank, "undo",
        "tell the library that an edit was undone (the bank's unsaved-changes state follows)", ctx,
        [&ctx, scratch] {
          if (Scratch(ctx, *scratch)) {
            SORCOMUNDOACTIONWASPERFORMEDONSCRATCHBANK(kScratchBank);
            Changed(ctx, true, 0);
            return Record(
                Json{{"bank", "scratch"}, {"dirty", SORCOMISSCRATCHBANKDIRTY(kScratchBank) != 0}});
          }
          const int16_t i = ctx.session->SynthBank();
          SORCOMUNDOACTIONWASPERFORMED(i);
          Changed(ctx, false, i);
          return Record(Json{{"synth", i}, {"dirty", SORCOMISSYNTHBANKDIRTY(i) != 0}});
        });
    cmd->add_flag("--scratch", *scratch, "the scratch bank");
  }
  AddCommand(*bank, "clear", "empty the scratch bank", ctx, [&ctx] {
    SORCOMRESETSCRATCHBANK(kScratchBank);
    Changed(ctx, true, 0);
    return Record(Json{{"bank", "scratch"},
                       {"programs", SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(kScratchBank)}});
  });
  {
    // Kept for scripts written for older applications; not listed in the help.
    CLI::App* db =
        AddGroup(*bank, "database", "calls of older applications, accepted for their scripts");
    db->group("");
    for (const bool open : {true, false}) {
      auto scratch = std::make_shared<bool>(false);
      CLI::App* cmd = AddCommand(
          *db, open ? "open" : "save", open ? "the database open call" : "the database save call",
          ctx, [&ctx, scratch, open] {
            int16_t r;
            if (Scratch(ctx, *scratch)) {
              r = open ? SORCOMOPENKZDATABASEINTOSCRATCHBANK(kScratchBank, nullptr)
                       : SORCOMSAVESCRATCHBANKTOKZDATABASE(kScratchBank, nullptr);
            } else {
              const int16_t i = ctx.session->Synth();
              r = open ? SORCOMOPENKZDATABASEINTOSYNTHBANK(i, nullptr)
                       : SORCOMSAVESYNTHBANKTOKZDATABASE(i, nullptr);
            }
            return Record(Json{{"accepted", r != 0}, {"changed", false}});
          });
      cmd->add_flag("--scratch", *scratch, "the scratch bank");
    }
  }

  // synth reset lives with the other synth commands.
  for (CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_name() != "synth") continue;
    AddCommand(*sub, "reset", "empty the synth's memory and load the default bank", ctx, [&ctx] {
      const int16_t i = ctx.session->SynthBank();
      SORCOMRESETSYNTH(i);
      Changed(ctx, false, i);
      Json doc{{"synth", i}, {"bank_file", Text(CurrentBankName(i))}};
      const Json counts = Counts(false, i);
      for (auto it = counts.begin(); it != counts.end(); ++it) doc[it.key()] = it.value();
      return Record(doc);
    });
  }

  CLI::App* syx = AddGroup(app, "syx", "SysEx files of the synth bank");
  auto syx_file = std::make_shared<std::string>();
  CLI::App* exp =
      AddCommand(*syx, "export", "write the synth bank, sample data included, as a SYX file", ctx,
                 [&ctx, syx_file] {
                   const int16_t i = ctx.session->SynthBank();
                   CheckResult(SORCOMCREATESYXFILEOFCURRENTBANK(i, syx_file->c_str()), *syx_file);
                   return Record(Json{{"synth", i}, {"file", Text(*syx_file)}});
                 });
  exp->add_option("-o,--output", *syx_file, "the SYX file to write")->required();

  CLI::App* program = AddGroup(
      app, "program", "a program with everything it plays, between the synth and the scratch bank");
  struct TransferArgs {
    int number = 0;
    bool to_scratch = false;
    bool to_synth = false;
    int slot = -1;
  };
  auto t = std::make_shared<TransferArgs>();
  CLI::App* transfer = AddCommand(
      *program, "transfer", "move program N with its keymaps, sample headers, samples and aliases",
      ctx, [&ctx, t] {
        if (!t->to_scratch && !t->to_synth) throw UsageError("give --to-scratch or --to-synth");
        const int16_t i = ctx.session->SynthBank();
        const auto n = static_cast<int16_t>(t->number);
        const auto slot = static_cast<int16_t>(t->slot >= 0 ? t->slot : t->number);
        Changed(ctx, t->to_scratch, i);
        if (t->to_scratch) {
          const Bytes record = ProgramOf(false, i, n);
          CheckResult(
              SORCOMTRANSFERPROGRAMFROMSYNTHTOSCRATCHBANK(
                  i, kScratchBank, record.data(), static_cast<int16_t>(record.size()), slot),
              "program " + std::to_string(n));
        } else {
          const Bytes record = ProgramOf(true, kScratchBank, n);
          CheckResult(
              SORCOMTRANSFERPROGRAMFROMSCRATCHBANKTOSYNTH(i, kScratchBank, slot, record.data(),
                                                          static_cast<int16_t>(record.size())),
              "program " + std::to_string(n));
        }
        return Record(Json{{"synth", i},
                           {"program", n},
                           {"to", t->to_scratch ? "scratch" : "synth"},
                           {"as", slot}});
      });
  transfer->add_option("N", t->number, "the program number (0-511)")
      ->required()
      ->check(CLI::Range(0, 511));
  auto* ts = transfer->add_flag("--to-scratch", t->to_scratch,
                                "from the synth bank into the scratch bank");
  auto* ty = transfer->add_flag("--to-synth", t->to_synth, "from the scratch bank into the synth");
  ts->excludes(ty);
  transfer->add_option("--as", t->slot, "the program number at the destination (default N)")
      ->check(CLI::Range(0, 511));

  for (CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_name() != "sample") continue;
    struct LoadArgs {
      std::string file;
      int program = -1;
      int drum = -1;
      int root_key = 60;
      bool loop = false;
    };
    auto l = std::make_shared<LoadArgs>();
    CLI::App* load = AddCommand(
        *sub, "load", "load a WAV file as a playable program, or as a drum sound", ctx, [&ctx, l] {
          if (l->program < 0 && l->drum < 0) throw UsageError("give --program N or --drum NOTE");
          const std::string usable = UsableAudio(ctx, l->file);
          const int16_t i = ctx.session->SynthBank();
          Changed(ctx, false, i);
          const bool drum = l->drum >= 0;
          const auto program = static_cast<int16_t>(drum ? 128 + l->drum : l->program);
          uint32_t samples = 0, keymaps = 0;
          CheckResult(SORCOMLOADSAMPLEFILE(i, usable.c_str(),
                                           static_cast<int16_t>(drum ? l->drum : l->root_key), 0,
                                           l->loop ? 1 : 0, program, &samples, &keymaps),
                      l->file);
          const bool two = (samples >> 16) != 0;
          Json doc{{"synth", i}, {"file", Text(l->file)}};
          if (ctx.session->kept() != nullptr &&
              usable.rfind(ctx.session->kept()->directory() + "/audio/", 0) == 0) {
            doc["converted"] = Text(usable);
          }
          if (drum) {
            doc["drum_note"] = l->drum;
          } else {
            doc["program"] = l->program;
            doc["keymap_numbers"] = Numbers(keymaps, two);
          }
          doc["sample_header_numbers"] = Numbers(samples, two);
          return Record(doc);
        });
    load->add_option("FILE", l->file, "the audio file (WAV; other formats are converted)")
        ->required();
    auto* p = load->add_option("-p,--program", l->program, "the program number to make (0-127)")
                  ->check(CLI::Range(0, 127));
    auto* d = load->add_option(
                      "--drum", l->drum,
                      "the drum-kit note whose sound to replace: 27-87, the notes with a drum slot "
                      "(34 and 87 fill a second slot too)")
                  ->check(CLI::Range(27, 87));
    p->excludes(d);
    load->add_option("-k,--root-key", l->root_key,
                     "the MIDI key that plays the sample unshifted (default 60)")
        ->check(CLI::Range(0, 127));
    load->add_flag("--loop", l->loop, "use the file's loop");
  }
}

}  // namespace sorcom_tool
