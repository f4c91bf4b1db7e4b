// sorcom: the command-line client of libsorcom. Parses the command line, keeps the
// embedded synth's state file and the banks of its state directory, runs the command and
// exits with its status.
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

  Interrupts::Install();
  // On every way out, before the library goes with the process.
  struct StopInterrupts {
    ~StopInterrupts() { Interrupts::Shutdown(); }
  } stop_interrupts;
  EmulatorState state(ctx.options.state, ctx.options.fresh);
  try {
    state.Load();
  } catch (const Failure& f) {
    ReportFailure(ctx, "", f.what(), -1, f.exit_status());
    return f.exit_status();
  }
  int status;
  {
    Session session(ctx.options);
    ctx.session = &session;
    // Absolute: the kept banks' paths are read again by the service, from its own
    // working directory.
    std::error_code ec;
    const std::filesystem::path state_dir =
        std::filesystem::absolute(state.path(), ec).parent_path();
    KeptBanks kept(state_dir.string(), ctx.options.fresh);
    session.SetKeptBanks(&kept);
    if (ctx.shell) {
      // Every shell line keeps the state file current, not only the end of the shell.
      session.SetAfterCommand([&state, &ctx] {
        try {
          state.Save();
        } catch (const Failure& f) {
          ReportFailure(ctx, "", f.what(), -1, f.exit_status());
        }
      });
    }
    status = RunParsed(ctx, "");
  }
  try {
    state.Save();
  } catch (const Failure& f) {
    ReportFailure(ctx, "", f.what(), -1, f.exit_status());
    if (status == kExitOk) status = f.exit_status();
  }
  return status;
}
