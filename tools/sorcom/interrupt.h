// Ctrl-C. While a command runs, the first SIGINT asks the library to halt its long
// operations (SORCOMHALTALLPROCESSES, called as a second client, since the library only
// halts when another client could be running one); the command then returns once the
// operation has stopped. A sample download cannot be cut: the first SIGINT then says so
// at once, with about how long the download has left, and the halt is made when it ends
// (none when the command ends with it; the command then reports the interrupt). A second SIGINT, or
// one while no command runs, ends the process at once as the signal does by default (through the
// service, the service completes a stream by itself). The signal handler only writes to a pipe; a
// watcher thread does the rest, outside signal context, and leaves the halt call, which waits for
// the library, to a thread of its own so that it can always take the second SIGINT. RequestHalt
// makes the same halt for a request other than the signal, under the same conditions.
#pragma once

#include <functional>

namespace sorcom_tool {

class Interrupts {
 public:
  // Installs the handler and starts the watcher (once per process).
  static void Install();
  // Marks a command as running (halts allowed) or not; clears the interrupted mark when
  // a command begins.
  static void SetRunning(bool running);
  // Whether a halt was requested since the running command began.
  static bool Interrupted();
  // Whether the halt was made while the running command ran. An interrupt whose halt
  // the command ended before (held back behind a download that was its last step, or a
  // command whose operation is not haltable) made none: the command completed.
  static bool HaltMade();
  // Whether the running command's operation stops on a halt (the default, set again when
  // a command begins). A sample download or load into the synth is not: the library never
  // halts it, so an interrupt makes no halt and the command ends by itself.
  static void SetHaltable(bool haltable);
  // A halt asked for by other means than the signal (the panel's page): what the first
  // SIGINT does while a command runs. Nothing when no command runs, when the command
  // only waits for another program's operation, or when a halt was already asked for.
  static void RequestHalt();
  // While the tool waits for another program's operation, a SIGINT ends the process at
  // once: a halt would stop that program's operation, not this one.
  static void SetWaiting(bool waiting);
  // At the prompt of an interactive shell a SIGINT cancels the line rather than ending
  // the process.
  static void SetIgnoreWhenIdle(bool ignore);
  // Whether a SIGINT arrived at the shell's prompt since the last call (and clears it).
  static bool TakePromptInterrupt();
  // Readable when a SIGINT arrived at the shell's prompt (until TakePromptInterrupt).
  static int PromptFd();
  // The library's status text and progress percentage, as the owner window receives
  // them: they tell whether a sample download is under way and how far it is.
  static void NoteStatus(const char* text);
  static void NotePercent(int percent);
  // Before the process ends: waits for a halt being made and keeps it from calling the
  // library again, which is torn down with the process.
  static void Shutdown();
  // A program that ends by itself (the panel): while `end` is set, the first SIGINT or
  // SIGTERM, with or without a command running, asks a running command to halt as above
  // and calls `end` (on the watcher thread); a second one ends the process at once. Null
  // puts back the usual behaviour.
  static void SetEndRequest(std::function<void()> end);
};

}  // namespace sorcom_tool
