// Samples: the WAV pre-check, downloads into sample-header numbers, and what a bank knows
// of a sample.
//   sample check FILE
//   sample send FILE --number N [--second M] [--root-key K] [--loop] [--scratch]
//   sample info NUMBER [--scratch]
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "audio_file.h"
#include "command.h"
#include "download_failure.h"
#include "failure.h"
#include "interrupt.h"
#include "sample_header_view.h"
#include "sorcom/sorcom.h"

namespace sorcom_tool {
namespace {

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

std::string UsableAudio(const Context& ctx, const std::string& path) {
  return UsableAudioFile(path,
                         ctx.session->kept() != nullptr ? ctx.session->kept()->directory() : ".");
}

void RequireReadableFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) throw Failure(path + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw Failure(path + ": not a regular file");
  if (access(path.c_str(), R_OK) != 0) throw Failure(path + ": " + std::strerror(errno));
}

void AddSampleCommands(CLI::App& app, Context& ctx) {
  CLI::App* sample = AddGroup(app, "sample", "WAV files and the samples made from them");

  auto check_file = std::make_shared<std::string>();
  CLI::App* check = AddCommand(
      *sample, "check", "tell whether a WAV file can be downloaded into the synth", ctx,
      [&ctx, check_file] {
        const int16_t i = ctx.session->Synth();
        const std::string usable = UsableAudio(ctx, *check_file);
        int16_t reason = 0;
        const bool ok = SORCOMISSAMPLEDOWNLOADABLE(i, usable.c_str(), &reason) != 0;
        if (ok) reason = SORCOM_REASON_DOWNLOADABLE;
        if (!ok) {
          const std::optional<std::string> shortage =
              reason == SORCOM_REASON_NO_MEMORY ? SampleMemoryShortage(i, usable) : std::nullopt;
          throw Failure(*check_file +
                        ": cannot be downloaded: " + shortage.value_or(ReasonText(reason)));
        }
        return Record(Json{{"file", Text(*check_file)},
                           {"downloadable", ok},
                           {"reason", reason},
                           {"reason_text", ReasonText(reason)}});
      });
  check->add_option("FILE", *check_file, "the WAV file")->required();

  auto send = std::make_shared<SendArgs>();
  CLI::App* cmd = AddCommand(
      *sample, "send", "download a WAV file into sample-header numbers", ctx, [&ctx, send] {
        const std::string usable = UsableAudio(ctx, send->file);
        const int16_t first = static_cast<int16_t>(send->number);
        const int16_t second = static_cast<int16_t>(send->second);
        int result;
        Json where;
        if (Scratch(ctx, send->scratch)) {
          Changed(ctx, true, 0);
          result = SORCOMSENDWAVTOSAMPLESLOTINSCRATCHBANK(kScratchBank, usable.c_str(),
                                                          static_cast<int16_t>(send->root_key),
                                                          send->loop ? 1 : 0, first, second);
          where = "scratch";
        } else {
          const int16_t i = ctx.session->SynthBank();
          Changed(ctx, false, i);
          Interrupts::SetHaltable(false);  // a download runs to its end
          result =
              SORCOMSENDWAVTOSAMPLESLOT(i, usable.c_str(), static_cast<int16_t>(send->root_key),
                                        send->loop ? 1 : 0, first, second);
          where = i;
        }
        if (Scratch(ctx, send->scratch)) {
          CheckResult(result, "sample " + send->file);
        } else {
          CheckDownloadResult(result, ctx.session->SynthBank(), "sample " + send->file, usable);
        }
        return Record(Json{{Scratch(ctx, send->scratch) ? "bank" : "synth", where},
                           {"file", Text(send->file)},
                           {"number", send->number},
                           {"second", send->second < 0 ? Json(nullptr) : Json(send->second)}});
      });
  cmd->add_option("FILE", send->file, "the WAV file")->required();
  cmd->add_option("-n,--number", send->number, "sample-header number of the (first) channel")
      ->required()
      ->check(CLI::Range(0, 1023));
  cmd->add_option("--second", send->second,
                  "sample-header number of the second channel of a stereo file")
      ->check(CLI::Range(0, 1023));
  cmd->add_option("-k,--root-key", send->root_key,
                  "the MIDI key that plays the sample unshifted (default 60)")
      ->check(CLI::Range(0, 127));
  cmd->add_flag("--loop", send->loop, "use the file's loop");
  cmd->add_flag("--scratch", send->scratch, "into the scratch bank (nothing is sent)");

  auto info = std::make_shared<InfoArgs>();
  CLI::App* show = AddCommand(
      *sample, "info", "what the bank knows of a sample: file, rate, resolution, size", ctx,
      [&ctx, info] {
        const auto n = static_cast<int16_t>(info->number);
        char file[1024] = {};
        int result;
        uint32_t rate, size;
        unsigned bits;
        Json bank;
        const bool scratch = Scratch(ctx, info->scratch);
        if (scratch) {
          result = SORCOMGETSAMPLEFILENAMEINSCRATCHBANK(kScratchBank, n, file, sizeof file);
          rate = SORCOMGETSAMPLERATEOFSAMPLEINSCRATCHBANK(kScratchBank, n);
          bits = SORCOMGETRESOLUTIONOFSAMPLEINSCRATCHBANK(kScratchBank, n);
          size = SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSCRATCHBANK(kScratchBank, n);
          bank = "scratch";
        } else {
          const int16_t i = ctx.session->SynthBank();
          result = SORCOMGETSAMPLEFILENAMEINSYNTH(i, n, file, sizeof file);
          rate = SORCOMGETSAMPLERATEOFSAMPLEINSYNTH(i, n);
          bits = SORCOMGETRESOLUTIONOFSAMPLEINSYNTH(i, n);
          size = SORCOMGETORIGINALSIZEINBYTESOFSAMPLEINSYNTH(i, n);
          bank = i;
        }
        if (result != SORCOM_OK && result != SORCOM_ERR_NO_SAMPLE_RECORD) {
          CheckResult(result, "sample " + std::to_string(n));
        }
        const std::string name(file, strnlen(file, sizeof file));
        Json doc{{scratch ? "bank" : "synth", bank},
                 {"number", n},
                 {"file", name.empty() ? Json(nullptr) : Text(name)},
                 {"rate", rate},
                 {"bits", bits},
                 {"original_bytes", size}};
        // The header itself, when the bank holds one under the number.
        const int16_t index = scratch ? kScratchBank : bank.get<int16_t>();
        const int16_t header_size = scratch ? SORCOMGETSIZEOFSAMPLEHDRINSCRATCHBANK(index, n)
                                            : SORCOMGETSIZEOFSAMPLEHDRINSYNTHBANK(index, n);
        if (header_size > 0) {
          Bytes header(static_cast<size_t>(header_size));
          if ((scratch ? SORCOMGETSAMPLEHDRINSCRATCHBANK(index, header.data(), n)
                       : SORCOMGETSAMPLEHDRINSYNTHBANK(index, header.data(), n)) == 1) {
            const Json decoded = DecodeSampleHeader(header, rate);
            for (auto it = decoded.begin(); it != decoded.end(); ++it) doc[it.key()] = it.value();
          }
        }
        int16_t target = -1;
        const bool alias = (scratch ? SORCOMISSAMPLEANALIASINSCRATCHBANK(index, n, &target)
                                    : SORCOMISSAMPLEANALIASINSYNTH(index, n, &target)) != 0;
        doc["alias_of"] = alias ? Json(target) : Json(nullptr);
        return Record(doc);
      });
  show->add_option("NUMBER", info->number, "sample-header number")
      ->required()
      ->check(CLI::Range(0, 1023));
  show->add_flag("--scratch", info->scratch, "in the scratch bank");
  AddSampleItemCommands(*sample, ctx);
}

}  // namespace sorcom_tool
