// The SIGINT pipe, its watcher thread and the halt.
#include "interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "sorcom/sorcom.h"

namespace sorcom_tool {
namespace {

int g_pipe[2] = {-1, -1};
std::atomic<bool> g_running{false};
std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_ignore_idle{false};
// Held by the watcher while it calls the library; once the process is ending (the library
// about to be torn down) it never calls it again.
std::mutex g_library_mu;
bool g_stopped = false;

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
  errno = saved;
}

void Die() {
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);
  _exit(128 + SIGINT);
}

void Watch() {
  for (;;) {
    char byte;
    const ssize_t n = read(g_pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (!g_running.load()) {
      if (g_ignore_idle.load()) continue;
      Die();
    }
    if (g_interrupted.exchange(true)) Die();
    const char note[] = "\nsorcom: halting (Ctrl-C again to quit at once)\n";
    [[maybe_unused]] ssize_t w = write(STDERR_FILENO, note, sizeof note - 1);
    std::lock_guard<std::mutex> guard(g_library_mu);
    if (g_stopped) return;
    SorcomAttachClient();
    SORCOMHALTALLPROCESSES();
    SorcomDetachClient();
  }
}

}  // namespace

void Interrupts::Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (pipe2(g_pipe, O_CLOEXEC) != 0) return;
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a prompt waiting for input sees EINTR
  sigaction(SIGINT, &sa, nullptr);
  std::thread(Watch).detach();
}

void Interrupts::SetRunning(bool running) {
  if (running) g_interrupted = false;
  g_running = running;
}

bool Interrupts::Interrupted() { return g_interrupted.load(); }

void Interrupts::Shutdown() {
  std::lock_guard<std::mutex> guard(g_library_mu);
  g_stopped = true;
}

void Interrupts::SetIgnoreWhenIdle(bool ignore) { g_ignore_idle = ignore; }

}  // namespace sorcom_tool
