// sorcom: the command-line client of libsorcom. Parses the command line, names the state
// it works on for the library (the embedded synth's state file and the banks kept beside
// it), runs the command and exits with its status.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "execute.h"
#include "failure.h"
#include "interrupt.h"
#include "kept_banks.h"
#include "man_page.h"
#include "shell.h"
#include "state_file.h"

using namespace sorcom_tool;

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  Context ctx;
  if (words.size() == 1 && words[0] == "--man-page") {
    WriteManPage(*BuildApp(ctx), std::cout);
    return kExitOk;
  }
  const int parsed = ParseWords(ctx, words, "");
  if (parsed >= 0) return parsed;

  EmulatorState state(ctx.options.state, ctx.options.fresh, ctx.options.pace);
  // Before the first library call: the state and its pacing choose the service.
  state.Identify();
  // The service commands look at the service without starting one.
  if (ctx.without_session) return RunWithoutSession(ctx, "");

  Interrupts::Install();
  // On every way out, before the library goes with the process.
  struct StopInterrupts {
    ~StopInterrupts() { Interrupts::Shutdown(); }
  } stop_interrupts;
  try {
    state.Load();
  } catch (const Failure& f) {
    ReportFailure(ctx, "", f.what(), -1, f.exit_status(), f.told());
    return f.exit_status();
  }
  Session session(ctx.options);
  ctx.session = &session;
  KeptBanks kept(std::filesystem::path(state.path()).parent_path().string());
  session.SetKeptBanks(&kept);
  return RunParsed(ctx, "");
}
