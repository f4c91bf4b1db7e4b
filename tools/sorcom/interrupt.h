// Ctrl-C. While a command runs, the first SIGINT asks the library to halt its long
// operations (SORCOMHALTALLPROCESSES, called as a second client, since the library only
// halts when another client could be running one); the command then returns once the
// operation has stopped. A second SIGINT, or one while no command runs, ends the process
// as the signal does by default. The signal handler only writes to a pipe; a watcher
// thread does the rest, outside signal context.
#pragma once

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
  // At the prompt of an interactive shell a SIGINT is ignored rather than fatal.
  static void SetIgnoreWhenIdle(bool ignore);
  // Before the process ends: waits for a halt the watcher is making and keeps it from
  // calling the library again, which is torn down with the process.
  static void Shutdown();
};

}  // namespace sorcom_tool
