// sorcom: the command-line client of libsorcom. Parses the command line, names the state
// it works on for the library (the embedded synth's state file and the banks kept beside
// it), runs the command and exits with its status.
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "completion.h"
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
  // `sorcom --man-page [PROGRAM [DATE]]`, for the build: a manual page on stdout.
  if (!words.empty() && words[0] == "--man-page" && words.size() <= 3) {
    const std::string program = words.size() > 1 ? words[1] : "sorcom";
    return WriteProgramManPage(program, words.size() > 2 ? words[2] : Today(), std::cout)
               ? kExitOk
               : kExitUsage;
  }
  // `sorcom __complete -- WORDS... CURRENT`, for the completion scripts.
  if (!words.empty() && words[0] == "__complete") {
    std::vector<std::string> typed(words.begin() + 1, words.end());
    if (!typed.empty() && typed[0] == "--") typed.erase(typed.begin());
    const std::string current = typed.empty() ? "" : typed.back();
    if (!typed.empty()) typed.pop_back();
    WriteCandidates(Complete(*BuildApp(ctx), typed, current), std::cout);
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
