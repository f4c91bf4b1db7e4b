// The handlers of the panel's API routes (routes.cc lists them, one per line). Each reads
// its checked arguments (args.h), calls the core shared with the CLI (core/) through the
// panel's operations (reads, or changes as the tool's commands) and answers JSON:
// {"ok": true, ...}, {"ok": false, "error"} for a failed operation, 400 for a bad
// request, 409 with "ask" for a change that would replace what a bank holds.
#pragma once

#include "http_types.h"

namespace sorcom_panel {

// Reads.
Reply ItemDetails(Panel& p, const Request& r);
Reply SamplePeaks(Panel& p, const Request& r);
Reply SampleAudio(Panel& p, const Request& r);
Reply StatusLines(Panel& p, const Request& r);

// Files from and to the page.
Reply Uploaded(Panel& p, const Request& r);
Reply LoadAudio(Panel& p, const Request& r);
Reply OpenBank(Panel& p, const Request& r);
Reply SaveBank(Panel& p, const Request& r);
Reply ExportSyx(Panel& p, const Request& r);

// Items and banks.
Reply DeleteItems(Panel& p, const Request& r);
Reply CopyItem(Panel& p, const Request& r);
Reply TransferProgram(Panel& p, const Request& r);
Reply CopyBank(Panel& p, const Request& r);
Reply ResetSynth(Panel& p, const Request& r);
Reply ReadSynthAgain(Panel& p, const Request& r);
Reply ClearScratch(Panel& p, const Request& r);

// Controls.
Reply SetVolume(Panel& p, const Request& r);
Reply SetTuning(Panel& p, const Request& r);
Reply SetLevel(Panel& p, const Request& r);
Reply SetPreset(Panel& p, const Request& r);
Reply SetDaughterFx(Panel& p, const Request& r);
Reply ProgramChange(Panel& p, const Request& r);
Reply Audition(Panel& p, const Request& r);

// The panel itself.
Reply AnswerPrompt(Panel& p, const Request& r);
Reply Halt(Panel& p, const Request& r);
Reply Quit(Panel& p, const Request& r);

}  // namespace sorcom_panel
