// Items and whole banks: deletes, copies between the banks, program transfers, bank
// copies, the synth's reset and its bank read again, the scratch bank emptied. A change
// that would replace an item or a bank asks first (handler_support.h).
#include "core/bank_changes.h"
#include "core/bank_reads.h"
#include "handler_support.h"
#include "handlers.h"
#include "session.h"

namespace sorcom_panel {
namespace {

// The bank on the other side of a copy.
core::BankRef Other(const core::BankRef& bank, int synth) {
  return bank.scratch ? core::BankRef::Synth(static_cast<int16_t>(synth))
                      : core::BankRef::Scratch();
}

void MarkChanged(sorcom_tool::Session& s, const core::BankRef& bank) {
  if (bank.scratch) {
    s.ChangedScratch();
  } else {
    s.ChangedSynth(bank.index);
  }
}

// The synth bank read (as the tool's commands do) when `bank` is one.
core::BankRef Ready(sorcom_tool::Session& s, const core::BankRef& bank) {
  return bank.scratch ? bank : core::BankRef::Synth(s.SynthBank());
}

// The bank a transfer or a bank copy goes into: the "to" argument, scratch or synth.
core::BankRef TargetOf(const Args& a, int synth) {
  return a.OneOf("to", {"scratch", "synth"}) == std::string("scratch")
             ? core::BankRef::Scratch()
             : core::BankRef::Synth(static_cast<int16_t>(synth));
}

}  // namespace

Reply DeleteItems(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const int synth = SynthOf(a);
  const core::Kind kind = KindOf(a, {"programs", "keymaps", "headers"});
  const core::BankRef bank = BankOf(a, synth);
  const std::vector<int> numbers = a.Ints("numbers", 0, Numbers(kind) - 1, 1024);
  const std::string what = numbers.size() == 1
                               ? std::string(Noun(kind)) + " " + std::to_string(numbers.front())
                               : std::to_string(numbers.size()) + " items";
  RunChange(p, "Deleting " + what + " from the " + bank.Words(), synth,
            [&](sorcom_tool::Session& s) {
              const core::BankRef b = Ready(s, bank);
              MarkChanged(s, b);
              core::DeleteItems(kind, b, numbers);
            });
  return Ok(nlohmann::json{{"deleted", numbers}});
}

Reply CopyItem(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const int synth = SynthOf(a);
  const core::Kind kind = KindOf(a, {"keymaps", "headers"});
  const core::BankRef from = BankOf(a, synth);
  const core::BankRef to = Other(from, synth);
  const int n = a.Int("number", 0, Numbers(kind) - 1);
  const int slot = a.IntOr("slot", 0, Numbers(kind) - 1, n);
  RunChange(
      p,
      "Copying " + std::string(Noun(kind)) + " " + std::to_string(n) + " into the " + to.Words() +
          " as " + std::to_string(slot),
      synth,
      [&](sorcom_tool::Session& s) {
        const core::BankRef f = Ready(s, from), t = Ready(s, to);
        MarkChanged(s, t);
        core::CopyItem(kind, f, t, n, slot);
      },
      [&] { AskBeforeReplacing(kind, to, slot, a.Flag("replace")); });
  return Ok(nlohmann::json{{"slot", slot}});
}

Reply TransferProgram(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const int synth = SynthOf(a);
  const core::BankRef to = TargetOf(a, synth);
  const bool to_scratch = to.scratch;
  const int n = a.Int("number", 0, 511);
  const int as = a.IntOr("as", 0, 511, n);
  RunChange(
      p,
      "Transferring program " + std::to_string(n) + " into the " + to.Words() + " as " +
          std::to_string(as),
      synth,
      [&](sorcom_tool::Session& s) {
        const int16_t i = s.SynthBank();
        MarkChanged(s, Ready(s, to));
        core::TransferProgram(i, to_scratch, n, as);
      },
      [&] { AskBeforeReplacing(core::Kind::kPrograms, to, as, a.Flag("replace")); });
  return Ok(nlohmann::json{{"as", as}});
}

Reply CopyBank(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const int synth = SynthOf(a);
  const core::BankRef to = TargetOf(a, synth);
  const bool to_scratch = to.scratch;
  RunChange(
      p,
      std::string("Copying the whole ") + (to_scratch ? "synth bank" : "scratch bank") +
          " into the " + to.Words(),
      synth,
      [&](sorcom_tool::Session& s) {
        const int16_t i = s.SynthBank();
        MarkChanged(s, Ready(s, to));
        core::CopyBank(i, to_scratch);
      },
      [&] { AskBeforeReplacingBank(to, a.Flag("replace"), "The copy"); });
  return Ok();
}

Reply ResetSynth(Panel& p, const Request& r) {
  const int synth = SynthOf(ArgsOf(r));
  RunChange(p, "Resetting the synth", synth, [&](sorcom_tool::Session& s) {
    const int16_t i = s.SynthBank();
    s.ChangedSynth(i);
    core::ResetSynth(i);
  });
  return Ok();
}

Reply ReadSynthAgain(Panel& p, const Request& r) {
  const int synth = SynthOf(ArgsOf(r));
  p.view().Forget();
  RunChange(p, "Reading the synth bank again", synth, [&](sorcom_tool::Session& s) {
    const int16_t i = s.Synth();
    core::ReadSynthBankAgain(i);
    s.ChangedSynth(i);
  });
  return Ok();
}

Reply ClearScratch(Panel& p, const Request& r) {
  const int synth = SynthOf(ArgsOf(r));
  RunChange(p, "Emptying the scratch bank", synth, [&](sorcom_tool::Session& s) {
    s.ChangedScratch();
    core::ClearScratchBank();
  });
  return Ok();
}

}  // namespace sorcom_panel
