// Samples: the WAV pre-check, downloads into sample-header numbers, and what a bank knows
// of a sample.
//   sample check FILE
//   sample send FILE --number N [--second M] [--root-key K] [--loop] [--scratch]
//   sample info NUMBER [--scratch]
#include "arguments.h"
#include "command.h"
#include "core/audio_file.h"
#include "core/bank_reads.h"
#include "core/download_failure.h"
#include "failure.h"
#include "interrupt.h"
#include "sample_header_view.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool {
namespace {

// Builds the sample command group: a pre-check, a download into one or two sample-header numbers,
// and a report on one number. Each command's arguments sit in shared storage that option parsing
// fills and the command's lambda reads when it runs. The check and send paths pass the typed file
// through UsableAudio before handing it to the library. Send and info branch on Scratch(): one
// side uses the fixed kScratchBank, the other takes its index from the session's SynthBank().
// Failures leave as Failure exceptions, so a returned record means the command succeeded.
constexpr int16_t kScratchBank = 0;

const char* ReasonText(int reason) {
  switch (reason) {
    case SORCOM_REASON_DOWNLOADABLE:
      return "downloadable";
    case SORCOM_REASON_NO_MEMORY:
      return "not enough free sample or patch memory";
    case SORCOM_REASON_NOT_PCM:
      return "not PCM";
    case SORCOM_REASON_NOT_WAVE:
      return "the file does not open as a usable WAV file";
    case SORCOM_REASON_BAD_BITS:
      return "bits per sample other than 8 or 16";
    default:
      return "not downloadable";
  }
}

// The -1 in second means that no second channel was given. The option's range check admits 0 to
// 1023, so a typed value cannot be mistaken for it. The -1 in number is replaced before the
// command runs, because that option is required.
struct SendArgs {
  std::string file;
  int number = -1;
  int second = -1;
  int root_key = 60;
  bool loop = false;
  bool scratch = false;
};

struct InfoArgs {
  int number = 0;
  bool scratch = false;
};

}  // namespace

std::string StateDirectory(const Context& ctx) {
  return ctx.session != nullptr && ctx.session->kept() != nullptr ? ctx.session->kept()->directory()
                                                                  : ".";
}

std::string UsableAudio(const Context& ctx, const std::string& path) {
  return core::UsableAudioFile(path, StateDirectory(ctx));
}

namespace {

Document CheckSample(Context& ctx, const std::string& file) {
  const int16_t i = ctx.session->Synth();
  const std::string usable = UsableAudio(ctx, file);
  int16_t reason = 0;
  if (SORCOMISSAMPLEDOWNLOADABLE(i, usable.c_str(), &reason) == 0) {
    const std::optional<std::string> shortage =
        reason == SORCOM_REASON_NO_MEMORY ? core::SampleMemoryShortage(i, usable) : std::nullopt;
    throw Failure(file + ": cannot be downloaded: " + shortage.value_or(ReasonText(reason)));
  }
  reason = SORCOM_REASON_DOWNLOADABLE;
  return Record(Json{{"file", Text(file)},
                     {"downloadable", true},
                     {"reason", reason},
                     {"reason_text", ReasonText(reason)}});
}

Document SendSample(Context& ctx, const SendArgs& send) {
  const std::string usable = UsableAudio(ctx, send.file);
  const auto first = static_cast<int16_t>(send.number);
  const auto second = static_cast<int16_t>(send.second);
  const auto key = static_cast<int16_t>(send.root_key);
  const bool scratch = Scratch(ctx, send.scratch);
  int result;
  Json where;
  if (scratch) {
    Changed(ctx, true, 0);
    result = SORCOMSENDWAVTOSAMPLESLOTINSCRATCHBANK(kScratchBank, usable.c_str(), key,
                                                    send.loop ? 1 : 0, first, second);
    where = "scratch";
  } else {
    const int16_t i = ctx.session->SynthBank();
    Changed(ctx, false, i);
    Interrupts::SetHaltable(false);  // a download runs to its end
    result = SORCOMSENDWAVTOSAMPLESLOT(i, usable.c_str(), key, send.loop ? 1 : 0, first, second);
    where = i;
  }
  if (scratch) {
    CheckResult(result, "sample " + send.file);
  } else {
    core::CheckDownloadResult(result, ctx.session->SynthBank(), "sample " + send.file, usable);
  }
  return Record(Json{{scratch ? "bank" : "synth", where},
                     {"file", Text(send.file)},
                     {"number", send.number},
                     {"second", send.second < 0 ? Json(nullptr) : Json(send.second)}});
}

// What the bank knows of a sample: its sample record's facts (the size the record keeps
// is the file's frame count times its bits per sample), its header decoded, its alias.
Document SampleInfo(Context& ctx, const InfoArgs& info) {
  const auto n = static_cast<int16_t>(info.number);
  const bool scratch = Scratch(ctx, info.scratch);
  const core::BankRef ref =
      scratch ? core::BankRef::Scratch() : core::BankRef::Synth(ctx.session->SynthBank());
  const core::SampleFacts facts = core::ReadSampleFacts(ref, n);
  if (facts.result != SORCOM_OK && facts.result != SORCOM_ERR_NO_SAMPLE_RECORD)
    CheckResult(facts.result, "sample " + std::to_string(n));
  Json doc{{scratch ? "bank" : "synth", scratch ? Json("scratch") : Json(ref.index)},
           {"number", n},
           {"file", facts.file.empty() ? Json(nullptr) : Text(facts.file)},
           {"rate", facts.rate},
           {"bits", facts.bits},
           {"frames_times_bits", facts.original_bytes}};
  bool read = false;
  const std::optional<Bytes> header = core::FetchRecord(core::Kind::kHeaders, ref, n, &read);
  if (header && read) doc.update(DecodeSampleHeader(*header, facts.rate));
  const core::HeaderFacts hf = core::ReadHeaderFacts(ref, n);
  doc["alias_of"] = hf.alias_of ? Json(*hf.alias_of) : Json(nullptr);
  return Record(doc);
}

void AddCheck(CLI::App& sample, Context& ctx) {
  auto file = std::make_shared<std::string>();
  CLI::App* cmd =
      AddCommand(sample, "check", "tell whether a WAV file can be downloaded into the synth", ctx,
                 [&ctx, file] { return CheckSample(ctx, *file); });
  AddFile(*cmd, "FILE", *file, "the WAV file")->required();
}

void AddSend(CLI::App& sample, Context& ctx) {
  auto send = std::make_shared<SendArgs>();
  CLI::App* cmd = AddCommand(sample, "send", "download a WAV file into sample-header numbers", ctx,
                             [&ctx, send] { return SendSample(ctx, *send); });
  AddFile(*cmd, "FILE", send->file, "the WAV file")->required();
  AddNumber(*cmd, "-n,--number", send->number, 0, 1023,
            "sample-header number of the (first) channel")
      ->required();
  AddNumber(*cmd, "--second", send->second, 0, 1023,
            "sample-header number of the second channel of a stereo file");
  AddNumber(*cmd, "-k,--root-key", send->root_key, 0, 127,
            "the MIDI key that plays the sample unshifted (default 60)", "KEY");
  cmd->add_flag("--loop", send->loop, "use the file's loop");
  cmd->add_flag("--scratch", send->scratch, "into the scratch bank (nothing is sent)");
}

void AddInfo(CLI::App& sample, Context& ctx) {
  auto info = std::make_shared<InfoArgs>();
  CLI::App* cmd = AddCommand(
      sample, "info",
      "what the bank knows of a sample: file, rate, resolution, frames times bits per sample", ctx,
      [&ctx, info] { return SampleInfo(ctx, *info); });
  AddNumber(*cmd, "NUMBER", info->number, 0, 1023, "sample-header number")->required();
  cmd->add_flag("--scratch", info->scratch, "in the scratch bank");
}

}  // namespace

void AddSampleCommands(CLI::App& app, Context& ctx) {
  CLI::App* sample = AddGroup(app, "sample", "WAV files and the samples made from them");
  AddCheck(*sample, ctx);
  AddSend(*sample, ctx);
  AddInfo(*sample, ctx);
  AddSampleItemCommands(*sample, ctx);
}

}  // namespace sorcom_tool
