// The panel's API: one route per line, naming its handler (handlers.h), the body it takes
// and where it runs (http_types.h). GET /api/live is the page's live connection
// (http_server.h); every other path is one of the page's files.
#include <cstring>

#include "handlers.h"

namespace sorcom_panel {
namespace {

const Route kRoutes[] = {
    {"GET", "/api/state", Body::kNone, Run::kState, nullptr},
    {"GET", "/api/item", Body::kNone, Run::kLibrary, &ItemDetails},
    {"GET", "/api/peaks", Body::kNone, Run::kLibrary, &SamplePeaks},
    {"GET", "/api/audio", Body::kNone, Run::kLibrary, &SampleAudio},
    {"GET", "/api/status", Body::kNone, Run::kAtOnce, &StatusLines},
    {"POST", "/api/upload", Body::kFile, Run::kAtOnce, &Uploaded},
    {"POST", "/api/load", Body::kFile, Run::kLibrary, &LoadAudio},
    {"POST", "/api/open-bank", Body::kJson, Run::kLibrary, &OpenBank},
    {"POST", "/api/save-bank", Body::kJson, Run::kLibrary, &SaveBank},
    {"POST", "/api/export-syx", Body::kJson, Run::kLibrary, &ExportSyx},
    {"POST", "/api/delete", Body::kJson, Run::kLibrary, &DeleteItems},
    {"POST", "/api/copy-item", Body::kJson, Run::kLibrary, &CopyItem},
    {"POST", "/api/transfer", Body::kJson, Run::kLibrary, &TransferProgram},
    {"POST", "/api/copy-bank", Body::kJson, Run::kLibrary, &CopyBank},
    {"POST", "/api/reset", Body::kJson, Run::kLibrary, &ResetSynth},
    {"POST", "/api/reread", Body::kJson, Run::kLibrary, &ReadSynthAgain},
    {"POST", "/api/clear-scratch", Body::kJson, Run::kLibrary, &ClearScratch},
    {"POST", "/api/volume", Body::kJson, Run::kLibrary, &SetVolume},
    {"POST", "/api/tuning", Body::kJson, Run::kLibrary, &SetTuning},
    {"POST", "/api/level", Body::kJson, Run::kLibrary, &SetLevel},
    {"POST", "/api/preset", Body::kJson, Run::kLibrary, &SetPreset},
    {"POST", "/api/db-fx", Body::kJson, Run::kLibrary, &SetDaughterFx},
    {"POST", "/api/program-change", Body::kJson, Run::kLibrary, &ProgramChange},
    {"POST", "/api/audition", Body::kJson, Run::kLibrary, &Audition},
    {"POST", "/api/prompt", Body::kJson, Run::kAtOnce, &AnswerPrompt},
    {"POST", "/api/halt", Body::kJson, Run::kAtOnce, &Halt},
    {"POST", "/api/quit", Body::kJson, Run::kAtOnce, &Quit},
};

}  // namespace

const Route* FindRoute(const std::string& method, const std::string& path) {
  for (const Route& r : kRoutes) {
    if (path == r.path &&
        (method == r.method || (method == "HEAD" && std::strcmp(r.method, "GET") == 0)))
      return &r;
  }
  return nullptr;
}

}  // namespace sorcom_panel
