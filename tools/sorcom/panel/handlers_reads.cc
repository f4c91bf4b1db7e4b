// The reads of the API: one item with what it plays, a sample's waveform and file, and
// the recent status lines.
#include <sys/stat.h>

#include "core/bank_reads.h"
#include "core/peaks.h"
#include "failure.h"
#include "handler_support.h"
#include "handlers.h"
#include "state_view.h"

namespace sorcom_panel {
namespace {

// The sample header a request names, as the bank holds it.
core::HeaderState Header(Panel& p, const Args& a, core::BankRef* bank) {
  *bank = BankOf(a, SynthOf(a));
  const int n = a.Int("n", 0, 1023);
  core::HeaderState h;
  p.ops().Read([&] {
    if (!core::Occupied(core::Kind::kHeaders, *bank, n))
      throw sorcom_tool::Failure("no sample header " + std::to_string(n) + " in the " +
                                 bank->Words());
    h = core::ReadHeaderState(*bank, n);
  });
  if (h.file.empty())
    throw sorcom_tool::Failure("sample header " + std::to_string(n) + " plays no file");
  return h;
}

}  // namespace

Reply ItemDetails(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  const core::Kind kind = KindOf(a, {"programs", "keymaps", "headers"});
  const core::BankRef bank = BankOf(a, SynthOf(a));
  const int n = a.Int("n", 0, Numbers(kind) - 1);
  nlohmann::json doc;
  p.ops().Read([&] { doc = p.view().Details(bank, kind, n); });
  return Ok(nlohmann::json{{"item", doc}});
}

Reply SamplePeaks(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  core::BankRef bank;
  const core::HeaderState h = Header(p, a, &bank);
  const int points = a.IntOr("points", 16, 2000, 600);
  // The second channel of a stereo file is the header named with "r" (the library names
  // each channel's header after the file, with "l" or "r").
  const bool right = !h.row.name.empty() && h.row.name.back() == 'r';
  const core::Peaks peaks = core::ReadPeaks(h.file, right ? 1 : 0, points);
  nlohmann::json doc{{"number", h.row.number},     {"frames", peaks.frames},   {"rate", peaks.rate},
                     {"channels", peaks.channels}, {"channel", peaks.channel}, {"low", peaks.low},
                     {"high", peaks.high}};
  if (h.fields) {
    doc["looped"] = h.fields->Looped();
    doc["loop_start_frame"] = h.fields->LoopStartFrame();
    doc["loop_end_frame"] = h.fields->LoopEndFrame();
  }
  return Ok(doc);
}

Reply SampleAudio(Panel& p, const Request& r) {
  const Args a = ArgsOf(r);
  core::BankRef bank;
  const core::HeaderState h = Header(p, a, &bank);
  struct stat st {};
  if (stat(h.file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw sorcom_tool::Failure("the file of sample header " + std::to_string(h.row.number) +
                               " is gone");
  Reply reply;
  reply.file = h.file;
  reply.type = "audio/wav";
  return reply;
}

Reply StatusLines(Panel& p, const Request&) {
  return Ok(nlohmann::json{{"status_log", p.hub().RecentStatus()}, {"last_event", p.hub().Last()}});
}

}  // namespace sorcom_panel
