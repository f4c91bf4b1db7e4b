// Files from and to the page: uploads, audio files loaded as programs or drum sounds,
// bank files opened and saved, the SYX export. An upload goes when its operation ends;
// the sound a bank plays is kept in the audio store (core/audio_file.h).
#include <filesystem>

#include "core/audio_file.h"
#include "core/bank_changes.h"
#include "core/bank_reads.h"
#include "failure.h"
#include "handler_support.h"
#include "handlers.h"
#include "session.h"

namespace sorcom_panel {
namespace {

// Removes an upload when its operation ends, however it ends.
struct UploadDone {
  Uploads& uploads;
  std::string id;
  bool keep = false;
  ~UploadDone() {
    if (!keep) uploads.Remove(id);
  }
};

std::string UploadPath(Panel& p, const std::string& id) {
  const std::string path = p.uploads().Path(id);
  if (path.empty()) throw BadRequest("upload: no such uploaded file (upload it again)");
  return path;
}

std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The page knows its files by their names, not by where the panel keeps them: every
// mention of `path` in a failure becomes the file's name.
[[noreturn]] void Rethrow(const sorcom_tool::Failure& f, const std::string& path) {
  std::string text = f.what();
  const std::string name = BaseName(path);
  for (size_t at = 0; !path.empty() && (at = text.find(path, at)) != std::string::npos;
       at += name.size())
    text.replace(at, path.size(), name);
  throw sorcom_tool::Failure(text, f.exit_status(), f.code());
}

std::string Stem(const core::BankRef& bank) {
  return bank.scratch ? "scratch" : "synth" + std::to_string(bank.index);
}

}  // namespace

Reply Uploaded(Panel& p, const Request& r) {
  const std::string path = p.uploads().Path(r.upload);
  return Ok(nlohmann::json{{"id", r.upload},
                           {"name", sorcom_tool::Text(BaseName(path)).get<std::string>()},
                           {"bytes", std::filesystem::file_size(path)}});
}

Reply LoadAudio(Panel& p, const Request& r) {
  UploadDone done{p.uploads(), r.upload};
  const Args a = ArgsOf(r);
  const int synth = SynthOf(a);
  core::LoadTarget target;
  target.drum = a.Has("drum");
  target.number = target.drum ? a.Int("drum", 27, 87) : a.Int("program", 0, 127);
  target.root_key = a.IntOr("root_key", 0, 127, 60);
  target.loop = a.Flag("loop");
  const bool replace = a.Flag("replace");
  const std::string path = UploadPath(p, r.upload);
  const std::string name = BaseName(path);
  const std::string as = target.drum ? "the sound of drum note " + std::to_string(target.number)
                                     : "program " + std::to_string(target.number);
  nlohmann::json result;
  try {
    RunChange(
        p, "Loading " + name + " as " + as, synth,
        [&](sorcom_tool::Session& s) {
          try {
            const int16_t i = s.SynthBank();
            const std::string usable = core::StoredAudioFile(path, p.state_directory());
            s.ChangedSynth(i);
            const core::LoadResult loaded = core::LoadSampleFile(i, usable, target, name);
            result = nlohmann::json{{"file", sorcom_tool::Text(name).get<std::string>()},
                                    {"sample_headers", loaded.sample_headers},
                                    {"keymaps", loaded.keymaps}};
          } catch (const sorcom_tool::Failure& f) {
            Rethrow(f, path);
          }
        },
        [&] {
          if (!target.drum)
            AskBeforeReplacing(core::Kind::kPrograms, core::BankRef::Synth(synth), target.number,
                               replace);
        });
  } catch (const sorcom_tool::Failure& f) {
    Rethrow(f, path);  // what the check said, too
  }
  return Ok(result);
}

Reply OpenBank(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const int synth = SynthOf(a);
  const core::BankRef bank = BankOf(a, synth);
  const std::string id = a.Text("upload", 64);
  UploadDone done{p.uploads(), id};
  const std::string path = UploadPath(p, id);
  try {
    RunChange(
        p, "Opening " + BaseName(path) + " into the " + bank.Words(), synth,
        [&](sorcom_tool::Session& s) {
          try {
            const core::BankRef into = bank.scratch ? bank : core::BankRef::Synth(s.SynthBank());
            if (into.scratch) {
              s.ChangedScratch();
            } else {
              s.ChangedSynth(into.index);
            }
            core::OpenBankFile(into, path);
          } catch (const sorcom_tool::Failure& f) {
            Rethrow(f, path);
          }
        },
        [&] {
          try {
            AskBeforeReplacingBank(bank, a.Flag("replace"), "Opening " + BaseName(path));
          } catch (const Asked&) {
            done.keep = true;  // the page asks, then opens the same upload
            throw;
          }
        });
  } catch (const sorcom_tool::Failure& f) {
    Rethrow(f, path);
  }
  return Ok();
}

Reply SaveBank(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const int synth = SynthOf(a);
  const core::BankRef bank = BankOf(a, synth);
  // A saved bank file stays where it was saved: the synth names it as its last bank.
  const std::string path = p.uploads().SavedBankPath(Stem(bank));
  RunChange(p, std::string("Saving the ") + bank.Words(), synth, [&](sorcom_tool::Session& s) {
    const core::BankRef from = bank.scratch ? bank : core::BankRef::Synth(s.SynthBank());
    core::SaveBankFile(from, path);
    if (from.scratch) {
      s.ChangedScratch();
    } else {
      s.ChangedSynth(from.index);
    }
  });
  Reply reply;
  reply.file = path;
  reply.type = "application/octet-stream";
  reply.headers.emplace_back("Content-Disposition",
                             "attachment; filename=\"" + Stem(bank) + ".sbf\"");
  return reply;
}

Reply ExportSyx(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const int synth = SynthOf(a);
  // The SYX file carries the sample data: it is only handed over, then removed.
  const std::string path = p.uploads().NewTemporaryPath("synth" + std::to_string(synth), ".syx");
  try {
    RunChange(p, "Exporting the synth bank as SYX", synth,
              [&](sorcom_tool::Session& s) { core::ExportSyx(s.SynthBank(), path); });
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    throw;
  }
  Reply reply;
  reply.file = path;
  reply.remove_file = true;
  reply.type = "application/octet-stream";
  reply.headers.emplace_back("Content-Disposition",
                             "attachment; filename=\"synth" + std::to_string(synth) + ".syx\"");
  return reply;
}

}  // namespace sorcom_panel
