// The SIGINT pipe, its watcher thread, the halt (held back while a download runs) and the
// download's remaining time.
#include "interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "sorcom/sorcom.h"

namespace sorcom_tool {
namespace {

int g_pipe[2] = {-1, -1};
int g_prompt_pipe[2] = {-1, -1};
std::atomic<bool> g_running{false};
std::atomic<bool> g_interrupted{false};
std::atomic<bool> g_haltable{true};
std::atomic<bool> g_halt_made{false};
std::atomic<bool> g_waiting{false};
std::atomic<bool> g_ignore_idle{false};
std::atomic<bool> g_prompt_interrupt{false};
// The sample download under way: its start (steady milliseconds) and last percentage.
std::atomic<bool> g_downloading{false};
std::atomic<long long> g_download_start{0};
std::atomic<int> g_download_percent{0};
// Tells a waiting halt that the download or the command ended.
std::mutex g_note_mu;
std::condition_variable g_note_cv;
// Held while the library is called for a halt; once the process is ending (the library
// about to be torn down) it is never called again.
std::mutex g_library_mu;
bool g_stopped = false;
// The end request of a program that ends by itself, and whether it was made.
std::mutex g_end_mu;
std::function<void()> g_end;
bool g_end_made = false;

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void OnSignal(int signal) {
  const int saved = errno;
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] ssize_t n = write(g_pipe[1], &byte, 1);
  errno = saved;
}

void Die(int number = SIGINT) {
  signal(number, SIG_DFL);
  raise(number);
  _exit(128 + number);
}

void Say(const std::string& text) {
  [[maybe_unused]] ssize_t w = write(STDERR_FILENO, text.data(), text.size());
}

// "about N s" from the time the download took so far for its share done.
std::string TimeLeft() {
  const int percent = g_download_percent.load();
  if (percent <= 0) return "";
  const long long elapsed = NowMs() - g_download_start.load();
  const long long left_ms = percent >= 100 ? 0 : elapsed * (100 - percent) / percent;
  return "; it ends in about " + std::to_string((left_ms + 999) / 1000) + " s";
}

void Notify() {
  { std::lock_guard<std::mutex> guard(g_note_mu); }
  g_note_cv.notify_all();
}

void Halt() {
  // A download in progress is left to end: the halt would close the ports under it.
  {
    std::unique_lock<std::mutex> lock(g_note_mu);
    g_note_cv.wait(lock, [] { return !g_downloading.load() || !g_running.load(); });
  }
  if (!g_running.load() || !g_haltable.load()) return;  // the command ends by itself
  std::lock_guard<std::mutex> guard(g_library_mu);
  if (g_stopped) return;
  g_halt_made = true;
  SorcomAttachClient();
  SORCOMHALTALLPROCESSES();
  SorcomDetachClient();
}

// Says what happens and starts the halt, once the running command is marked interrupted.
void StartHalt() {
  if (g_downloading.load()) {
    Say("\nsorcom: a sample download cannot be cut" + TimeLeft() +
        (g_haltable.load() ? "; the operation halts when it has ended"
                           : "; the operation ends with it") +
        " (Ctrl-C again to quit at once)\n");
  } else if (!g_haltable.load()) {
    Say("\nsorcom: this operation cannot be halted; it ends by itself (Ctrl-C again to quit at "
        "once)\n");
  } else {
    Say("\nsorcom: halting (Ctrl-C again to quit at once)\n");
  }
  // The halt waits for the download's end and then for the library.
  std::thread(Halt).detach();
}

// The end request, when one is set: true when the signal was taken for it. The request is
// made under the lock, so it never runs after SetEndRequest took it away.
bool TakeForEnd(int number) {
  std::lock_guard<std::mutex> lock(g_end_mu);
  if (!g_end) return false;
  if (g_end_made) Die(number);
  g_end_made = true;
  Say("\nsorcom: ending (Ctrl-C again to quit at once)\n");
  if (g_running.load() && !g_waiting.load() && !g_interrupted.exchange(true))
    std::thread(Halt).detach();
  g_end();
  return true;
}

void Watch() {
  for (;;) {
    char byte;
    const ssize_t n = read(g_pipe[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    if (TakeForEnd(byte)) continue;
    if (byte == SIGTERM) Die(SIGTERM);
    if (g_waiting.load()) Die();
    if (!g_running.load()) {
      if (g_ignore_idle.load()) {
        if (!g_prompt_interrupt.exchange(true)) {
          [[maybe_unused]] ssize_t w = write(g_prompt_pipe[1], &byte, 1);
        }
        continue;
      }
      Die();
    }
    if (g_interrupted.exchange(true)) Die();
    StartHalt();
  }
}

}  // namespace

void Interrupts::Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  if (pipe2(g_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(g_prompt_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a prompt waiting for input sees EINTR
  sigaction(SIGINT, &sa, nullptr);
  std::thread(Watch).detach();
}

void Interrupts::SetRunning(bool running) {
  if (running) {
    g_interrupted = false;
    g_downloading = false;
    g_haltable = true;
    g_halt_made = false;
  }
  g_running = running;
  Notify();
}

bool Interrupts::Interrupted() { return g_interrupted.load(); }

bool Interrupts::HaltMade() { return g_halt_made.load(); }

void Interrupts::SetHaltable(bool haltable) { g_haltable = haltable; }

void Interrupts::RequestHalt() {
  if (g_waiting.load() || !g_running.load()) return;
  if (g_interrupted.exchange(true)) return;  // the halt is already under way
  StartHalt();
}

void Interrupts::SetWaiting(bool waiting) { g_waiting = waiting; }

void Interrupts::NoteStatus(const char* text) {
  // "Sending sample NAME..." is a download; the program transfer's walk begins with
  // "Sending sample headers and keymaps...", which is not, and must stay haltable.
  constexpr const char kDownload[] = "Sending sample ";
  constexpr const char kWalk[] = "Sending sample headers and keymaps";
  const bool downloading = text != nullptr &&
                           std::strncmp(text, kDownload, sizeof kDownload - 1) == 0 &&
                           std::strncmp(text, kWalk, sizeof kWalk - 1) != 0;
  if (downloading && !g_downloading.load()) {
    g_download_start = NowMs();
    g_download_percent = 0;
  }
  if (g_downloading.exchange(downloading) && !downloading) Notify();
}

void Interrupts::NotePercent(int percent) {
  if (percent < 0 || percent > 100) return;
  if (g_downloading.load() && percent < g_download_percent.load())
    g_download_start = NowMs();  // the next file
  g_download_percent = percent;
}

void Interrupts::Shutdown() {
  std::lock_guard<std::mutex> guard(g_library_mu);
  g_stopped = true;
}

void Interrupts::SetIgnoreWhenIdle(bool ignore) { g_ignore_idle = ignore; }

void Interrupts::SetEndRequest(std::function<void()> end) {
  const bool on = static_cast<bool>(end);
  {
    std::lock_guard<std::mutex> lock(g_end_mu);
    g_end = std::move(end);
    g_end_made = false;
  }
  struct sigaction sa {};
  sa.sa_handler = on ? OnSignal : SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
}

bool Interrupts::TakePromptInterrupt() {
  char drain[16];
  while (read(g_prompt_pipe[0], drain, sizeof drain) > 0) {
  }
  return g_prompt_interrupt.exchange(false);
}

int Interrupts::PromptFd() { return g_prompt_pipe[0]; }

}  // namespace sorcom_tool
