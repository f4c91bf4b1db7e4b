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
//   program transfer N --to-scratch [--as S] | --to-synth [--as P]
//   sample load FILE (--program N | --drum NOTE) [-k KEY] [--loop]
// A bank open or a whole-bank copy into a synth bank with unsaved changes asks first (or
// takes --yes), as replacing files does.
#include <cstring>

#include "arguments.h"
#include "command.h"
#include "core/bank_changes.h"
#include "core/bank_reads.h"
#include "failure.h"
#include "interrupt.h"
#include "output_paths.h"
#include "prompts.h"
#include "records.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool {
namespace {

using core::BankRef;
using core::kScratchBank;

Json Counts(const BankRef& b) {
  const core::BankCounts c = core::ReadCounts(b);
  return Json{
      {"programs", c.programs}, {"keymaps", c.keymaps}, {"sample_headers", c.sample_headers}};
}

Json BankName(const BankRef& b) { return b.scratch ? Json("scratch") : Json(b.index); }
const char* BankKey(const BankRef& b) { return b.scratch ? "bank" : "synth"; }

bool SynthDirty(const Context& ctx, int16_t synth) {
  const KeptBanks* kept = ctx.session->kept();
  return kept != nullptr ? kept->SynthDirty(synth) : core::BankDirty(BankRef::Synth(synth));
}

// Before `what` replaces the synth bank of `synth`: unsaved changes there are replaced
// only when the user says so (at a terminal) or gave --yes.
void ConfirmReplacingChanges(const Context& ctx, int16_t synth, const std::string& what) {
  if (!SynthDirty(ctx, synth)) return;
  ctx.session->progress().Clear();
  const std::string question = "The synth bank of synth " + std::to_string(synth) +
                               " has unsaved changes, which " + what + " replaces. Replace them?";
  if (Confirm(ChoosePromptMode(ctx.options.yes, ctx.options.no), question)) return;
  throw Failure(
      "the synth bank has unsaved changes and was left as it is (save them with "
      "'sorcom bank save -o FILE', or give --yes to replace them)");
}

Document Status(Context& ctx, bool scratch_flag) {
  if (Scratch(ctx, scratch_flag)) {
    const KeptBanks* kept = ctx.session->kept();
    Json doc{
        {"bank", "scratch"},
        {"dirty", kept != nullptr ? kept->ScratchDirty() : core::BankDirty(BankRef::Scratch())}};
    doc.update(Counts(BankRef::Scratch()));
    return Record(doc);
  }
  const int16_t i = ctx.session->SynthBank();
  Json doc{
      {"synth", i}, {"dirty", SynthDirty(ctx, i)}, {"bank_file", Text(core::CurrentBankName(i))}};
  doc.update(Counts(BankRef::Synth(i)));
  return Record(doc);
}

Document Open(Context& ctx, const std::string& file, bool scratch_flag) {
  RequireReadableFile(file);
  const bool scratch = Scratch(ctx, scratch_flag);
  const BankRef b = scratch ? BankRef::Scratch() : BankRef::Synth(ctx.session->SynthBank());
  if (!scratch) ConfirmReplacingChanges(ctx, b.index, "opening " + file);
  Changed(ctx, scratch, b.index);
  core::OpenBankFile(b, file);
  Json doc{{BankKey(b), BankName(b)}, {"file", Text(file)}};
  doc.update(Counts(b));
  return Record(doc);
}

Document Save(Context& ctx, const std::string& file, bool scratch_flag) {
  RequireOutputDirectory(file);
  const bool scratch = Scratch(ctx, scratch_flag);
  const BankRef b = scratch ? BankRef::Scratch() : BankRef::Synth(ctx.session->SynthBank());
  core::SaveBankFile(b, file);
  Changed(ctx, scratch, b.index);
  return Record(Json{{BankKey(b), BankName(b)}, {"file", Text(file)}});
}

Document Copy(Context& ctx, bool to_scratch, bool to_synth) {
  if (!to_scratch && !to_synth) throw UsageError("give --to-scratch or --to-synth");
  const int16_t i = ctx.session->SynthBank();
  if (to_synth) ConfirmReplacingChanges(ctx, i, "the copy of the scratch bank");
  Changed(ctx, to_scratch, i);
  core::CopyBank(i, to_scratch);
  return Record(Json{{"synth", i}, {"to", to_scratch ? "scratch" : "synth"}});
}

Document Refresh(Context& ctx) {
  const int16_t i = ctx.session->Synth();
  core::ReadSynthBankAgain(i);
  Changed(ctx, false, i);
  Json doc{{"synth", i}};
  doc.update(Counts(BankRef::Synth(i)));
  return Record(doc);
}

Document Sync(Context& ctx) {
  const int16_t i = ctx.session->SynthBank();
  const bool refreshed = SORCOMSYNCSYNTHBANKDATA(i) != 0;
  if (refreshed) Changed(ctx, false, i);
  return Record(Json{{"synth", i}, {"refreshed", refreshed}});
}

Document Undo(Context& ctx, bool scratch_flag) {
  if (Scratch(ctx, scratch_flag)) {
    SORCOMUNDOACTIONWASPERFORMEDONSCRATCHBANK(kScratchBank);
    Changed(ctx, true, 0);
    return Record(
        Json{{"bank", "scratch"}, {"dirty", SORCOMISSCRATCHBANKDIRTY(kScratchBank) != 0}});
  }
  const int16_t i = ctx.session->SynthBank();
  SORCOMUNDOACTIONWASPERFORMED(i);
  Changed(ctx, false, i);
  return Record(Json{{"synth", i}, {"dirty", SORCOMISSYNTHBANKDIRTY(i) != 0}});
}

Document Clear(Context& ctx) {
  core::ClearScratchBank();
  Changed(ctx, true, 0);
  return Record(Json{{"bank", "scratch"},
                     {"programs", SORCOMGETNUMBEROFPROGRAMSINSCRATCHBANK(kScratchBank)}});
}

// The database calls of older applications: accepted, nothing changes.
Document Database(Context& ctx, bool open, bool scratch_flag) {
  int16_t r;
  if (Scratch(ctx, scratch_flag)) {
    r = open ? SORCOMOPENKZDATABASEINTOSCRATCHBANK(kScratchBank, nullptr)
             : SORCOMSAVESCRATCHBANKTOKZDATABASE(kScratchBank, nullptr);
  } else {
    const int16_t i = ctx.session->Synth();
    r = open ? SORCOMOPENKZDATABASEINTOSYNTHBANK(i, nullptr)
             : SORCOMSAVESYNTHBANKTOKZDATABASE(i, nullptr);
  }
  return Record(Json{{"accepted", r != 0}, {"changed", false}});
}

Document Reset(Context& ctx) {
  const int16_t i = ctx.session->SynthBank();
  core::ResetSynth(i);
  Changed(ctx, false, i);
  Json doc{{"synth", i}, {"bank_file", Text(core::CurrentBankName(i))}};
  doc.update(Counts(BankRef::Synth(i)));
  return Record(doc);
}

Document ExportSyx(Context& ctx, const std::string& file) {
  RequireOutputDirectory(file);
  const int16_t i = ctx.session->SynthBank();
  core::ExportSyx(i, file);
  return Record(Json{{"synth", i}, {"file", Text(file)}});
}

struct TransferArgs {
  int number = 0;
  bool to_scratch = false;
  bool to_synth = false;
  int slot = -1;
};

Document Transfer(Context& ctx, const TransferArgs& t) {
  if (!t.to_scratch && !t.to_synth) throw UsageError("give --to-scratch or --to-synth");
  const int16_t i = ctx.session->SynthBank();
  const auto n = static_cast<int16_t>(t.number);
  const auto slot = static_cast<int16_t>(t.slot >= 0 ? t.slot : t.number);
  Changed(ctx, t.to_scratch, i);
  core::TransferProgram(i, t.to_scratch, n, slot);
  return Record(
      Json{{"synth", i}, {"program", n}, {"to", t.to_scratch ? "scratch" : "synth"}, {"as", slot}});
}

struct LoadArgs {
  std::string file;
  int program = -1;
  int drum = -1;
  int root_key = 60;
  bool loop = false;
};

Document Load(Context& ctx, const LoadArgs& l) {
  if (l.program < 0 && l.drum < 0) throw UsageError("give --program N or --drum NOTE");
  const std::string usable = UsableAudio(ctx, l.file);
  const int16_t i = ctx.session->SynthBank();
  Changed(ctx, false, i);
  Interrupts::SetHaltable(false);  // the library never halts a load
  const bool drum = l.drum >= 0;
  const core::LoadResult loaded = core::LoadSampleFile(
      i, usable, core::LoadTarget{drum, drum ? l.drum : l.program, l.root_key, l.loop}, l.file);
  Json doc{{"synth", i}, {"file", Text(l.file)}};
  if (ctx.session->kept() != nullptr &&
      usable.rfind(ctx.session->kept()->directory() + "/audio/", 0) == 0) {
    doc["converted"] = Text(usable);
  }
  if (drum) {
    doc["drum_note"] = l.drum;
  } else {
    doc["program"] = l.program;
    doc["keymap_numbers"] = loaded.keymaps;
  }
  doc["sample_header_numbers"] = loaded.sample_headers;
  return Record(doc);
}

CLI::App& Child(CLI::App& app, const std::string& name) { return *app.get_subcommand(name); }

void AddStatusOpenSave(CLI::App& bank, Context& ctx) {
  struct Args {
    std::string file;
    bool scratch = false;
  };
  auto status = std::make_shared<Args>();
  CLI::App* cmd = AddCommand(bank, "status", "item counts, dirty state and the bank file", ctx,
                             [&ctx, status] { return Status(ctx, status->scratch); });
  cmd->add_flag("--scratch", status->scratch, "the scratch bank");

  auto open = std::make_shared<Args>();
  cmd = AddCommand(bank, "open",
                   "open a bank file into the synth (reset, then send) or the scratch bank; "
                   "unsaved changes of the synth bank are replaced only after a yes",
                   ctx, [&ctx, open] { return Open(ctx, open->file, open->scratch); });
  AddFile(*cmd, "FILE", open->file, "the bank file (.sbf)")->required();
  cmd->add_flag("--scratch", open->scratch, "into the scratch bank (nothing is sent)");

  auto save = std::make_shared<Args>();
  cmd = AddCommand(bank, "save", "save the synth bank or the scratch bank to a bank file", ctx,
                   [&ctx, save] { return Save(ctx, save->file, save->scratch); });
  AddFile(*cmd, "-o,--output", save->file, "the bank file to write")->required();
  cmd->add_flag("--scratch", save->scratch, "the scratch bank");
}

void AddCopy(CLI::App& bank, Context& ctx) {
  auto a = std::make_shared<std::pair<bool, bool>>();
  CLI::App* cmd = AddCommand(
      bank, "copy",
      "copy the whole synth bank into the scratch bank, or back (replacing unsaved changes of "
      "the synth bank only after a yes)",
      ctx, [&ctx, a] { return Copy(ctx, a->first, a->second); });
  auto* s = cmd->add_flag("--to-scratch", a->first, "synth bank into the scratch bank");
  auto* y =
      cmd->add_flag("--to-synth", a->second, "scratch bank into the synth (reset, then send)");
  s->excludes(y);
}

void AddMaintenance(CLI::App& bank, Context& ctx) {
  AddCommand(bank, "refresh", "read the synth bank from the synth again (quick load or full read)",
             ctx, [&ctx] { return Refresh(ctx); });
  AddCommand(bank, "sync", "refresh the synth bank when another program announced a change", ctx,
             [&ctx] { return Sync(ctx); });
  auto scratch = std::make_shared<bool>(false);
  CLI::App* cmd = AddCommand(
      bank, "undo",
      "tell the library that an edit was undone (the bank's unsaved-changes state follows)", ctx,
      [&ctx, scratch] { return Undo(ctx, *scratch); });
  cmd->add_flag("--scratch", *scratch, "the scratch bank");
  AddCommand(bank, "clear", "empty the scratch bank", ctx, [&ctx] { return Clear(ctx); });
}

// Kept for scripts written for older applications; not listed in the help.
void AddDatabase(CLI::App& bank, Context& ctx) {
  CLI::App* db =
      AddGroup(bank, "database", "calls of older applications, accepted for their scripts");
  db->group("");
  for (const bool open : {true, false}) {
    auto scratch = std::make_shared<bool>(false);
    CLI::App* cmd = AddCommand(*db, open ? "open" : "save",
                               open ? "the database open call" : "the database save call", ctx,
                               [&ctx, scratch, open] { return Database(ctx, open, *scratch); });
    cmd->add_flag("--scratch", *scratch, "the scratch bank");
  }
}

void AddSyx(CLI::App& app, Context& ctx) {
  CLI::App* syx = AddGroup(app, "syx", "SysEx files of the synth bank");
  auto file = std::make_shared<std::string>();
  CLI::App* cmd =
      AddCommand(*syx, "export", "write the synth bank, sample data included, as a SYX file", ctx,
                 [&ctx, file] { return ExportSyx(ctx, *file); });
  AddFile(*cmd, "-o,--output", *file, "the SYX file to write")->required();
}

void AddTransfer(CLI::App& app, Context& ctx) {
  CLI::App* program = AddGroup(
      app, "program", "a program with everything it plays, between the synth and the scratch bank");
  auto t = std::make_shared<TransferArgs>();
  CLI::App* cmd = AddCommand(*program, "transfer",
                             "move program N with its keymaps, sample headers, samples and aliases",
                             ctx, [&ctx, t] { return Transfer(ctx, *t); });
  AddNumber(*cmd, "N", t->number, 0, 511, "the program number (0-511)")->required();
  auto* ts =
      cmd->add_flag("--to-scratch", t->to_scratch, "from the synth bank into the scratch bank");
  auto* ty = cmd->add_flag("--to-synth", t->to_synth, "from the scratch bank into the synth");
  ts->excludes(ty);
  AddNumber(*cmd, "--as", t->slot, 0, 511, "the program number at the destination (default N)");
}

void AddLoad(CLI::App& sample, Context& ctx) {
  auto l = std::make_shared<LoadArgs>();
  CLI::App* cmd =
      AddCommand(sample, "load", "load a WAV file as a playable program, or as a drum sound", ctx,
                 [&ctx, l] { return Load(ctx, *l); });
  AddFile(*cmd, "FILE", l->file, "the audio file (WAV; other formats are converted)")->required();
  auto* p = AddNumber(*cmd, "-p,--program", l->program, 0, 127, "the program number to make");
  auto* d = AddNumber(*cmd, "--drum", l->drum, 27, 87,
                      "the drum-kit note whose sound to replace: 27-87, the notes with a drum slot "
                      "(34 and 87 fill a second slot too)",
                      "NOTE");
  p->excludes(d);
  AddNumber(*cmd, "-k,--root-key", l->root_key, 0, 127,
            "the MIDI key that plays the sample unshifted (default 60)", "KEY");
  cmd->add_flag("--loop", l->loop, "use the file's loop");
}

}  // namespace

void AddBankCommands(CLI::App& app, Context& ctx) {
  CLI::App* bank =
      AddGroup(app, "bank", "whole banks: status, bank files, copies, refresh and sync");
  AddStatusOpenSave(*bank, ctx);
  AddCopy(*bank, ctx);
  AddMaintenance(*bank, ctx);
  AddDatabase(*bank, ctx);
  // synth reset lives with the other synth commands, load with the other sample commands.
  AddCommand(Child(app, "synth"), "reset", "empty the synth's memory and load the default bank",
             ctx, [&ctx] { return Reset(ctx); });
  AddSyx(app, ctx);
  AddTransfer(app, ctx);
  AddLoad(Child(app, "sample"), ctx);
}

}  // namespace sorcom_tool
