// The synth reports: version, configuration and free memory of a synth, asked of the
// synth itself. None of them uses the busy flag. A bad synth index gives zeros; a null
// output pointer is left alone.
#include "api/export_guard.h"
#include "api/local_exports.h"
#include "sorcom/sorcom.h"
#include "synth/commands.h"
#include "synth/synth.h"

using sorcom::CSorcomApp;
using sorcom::CSynth;
using sorcom::ReportPair;
using sorcom::api::Guarded;

namespace {

int16_t HandOut(const ReportPair& report, uint32_t* first, uint32_t* second) {
  if (first != nullptr) *first = report.first;
  if (second != nullptr) *second = report.second;
  return 0;
}

}  // namespace

namespace sorcom::local {

SorcomVersionInfo SORCOMREPORTVERSIONINFO(int16_t synth) {
  return Guarded<SorcomVersionInfo>(SorcomVersionInfo{}, [&](CSorcomApp& app) {
    SorcomVersionInfo info{};
    if (CSynth* s = app.Synth(synth)) {
      const auto version = sorcom::ReportVersion(*s);
      for (size_t i = 0; i < sizeof info.bytes; ++i) info.bytes[i] = version[i];
    }
    return info;
  });
}

int16_t SORCOMREPORTCONFIGURATION(int16_t synth, uint32_t* first, uint32_t* second) {
  return Guarded<int16_t>(0, [&](CSorcomApp& app) {
    CSynth* s = app.Synth(synth);
    return HandOut(s != nullptr ? sorcom::ReportConfigurationAndLimit(*s) : ReportPair{}, first,
                   second);
  });
}

int16_t SORCOMREPORTFREEMEMORY(int16_t synth, uint32_t* free_patch, uint32_t* free_sample) {
  return Guarded<int16_t>(0, [&](CSorcomApp& app) {
    CSynth* s = app.Synth(synth);
    return HandOut(s != nullptr ? sorcom::ReportFreeMemory(*s) : ReportPair{}, free_patch,
                   free_sample);
  });
}

}  // namespace sorcom::local
