// See synth_process.h.
#include "support/synth_process.h"

#include <fcntl.h>
#include <jack/jack.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

// Two kinds of helper process are started through Spawn and ended through SIGTERM and Reap.
// SynthProcess talks to its child over one pipe: Start reads lines until "ready", and Log later
// sends SIGUSR1, reads on from the same buffered stream until the answer, then parses the log
// file. JackServer takes a machine-wide lock first, then finds or starts a server, and lets go of
// the lock last. The server name in the environment is what makes jackd, the probe in
// JackServerAnswers and the tests' own clients meet at one server.
extern char** environ;

namespace sorcom::testing {
namespace {

constexpr int kStartMs = 10000;

// With `out` the child's stdout comes back as a pipe the caller must close and its stderr is
// inherited; without it both streams are discarded. A failure gives -1 and leaves `out` untouched.
pid_t Spawn(const std::vector<std::string>& argv, int* out) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out != nullptr) {
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (out != nullptr && pid > 0) {
    *out = pipe_fds[0];
  } else {
    close(pipe_fds[0]);
  }
  return pid;
}

// Waits for the child to end, up to `ms`; kills it after that. True when it ended itself.
bool Reap(pid_t pid, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

std::vector<uint8_t> ParseHex(std::istringstream& in) {
  std::vector<uint8_t> bytes;
  std::string hex;
  while (in >> hex) bytes.push_back(static_cast<uint8_t>(std::stoul(hex, nullptr, 16)));
  return bytes;
}

}  // namespace

SynthProcess::~SynthProcess() { Stop(); }

bool SynthProcess::ReadLine(std::string* line, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // One read can bring several lines or part of one, so lines are served from pending_ first and
    // the rest waits there for the next call.
    const size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      *line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[512];
    const ssize_t n = read(out_, buffer, sizeof(buffer));
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(n));
  }
}

bool SynthProcess::Start(const std::vector<std::string>& options, std::string* error) {
  std::vector<std::string> argv = {SORCOM_SYNTH_PATH, "--log", dir_.File("log.txt")};
  argv.insert(argv.end(), options.begin(), options.end());
  pid_ = Spawn(argv, &out_);
  if (pid_ <= 0) {
    *error = "sorcom-synth did not start";
    return false;
  }
  std::string line;
  // The time limit is per line, not for the whole start. A line "main 128:0" is stored as port
  // "main" with the value "128:0".
  while (ReadLine(&line, kStartMs)) {
    if (line == "ready") return true;
    const size_t blank = line.find(' ');
    if (blank != std::string::npos) ports_[line.substr(0, blank)] = line.substr(blank + 1);
  }
  *error = "sorcom-synth did not get ready";
  Stop();
  return false;
}

std::string SynthProcess::Port(const std::string& name) const {
  const auto it = ports_.find(name);
  return it == ports_.end() ? std::string() : it->second;
}

std::vector<SynthLogEntry> SynthProcess::Log(bool* ok) {
  if (ok != nullptr) *ok = false;
  std::vector<SynthLogEntry> entries;
  if (pid_ <= 0 || kill(pid_, SIGUSR1) != 0) return entries;
  std::string line;
  // Other output may still be waiting in the pipe, so lines are skipped until the one that answers
  // the signal; only then is the file read.
  do {
    if (!ReadLine(&line, kStartMs)) return entries;
  } while (line.rfind("log ", 0) != 0);
  std::ifstream in(dir_.File("log.txt"));
  for (std::string text; std::getline(in, text);) {
    std::istringstream words(text);
    SynthLogEntry e;
    words >> e.port >> e.kind;
    const std::streampos at = words.tellg();
    std::string next;
    words >> next;
    if (next == "discarded") {
      e.discarded = true;
    } else {
      // The word was a data byte, not the flag, so reading goes back in front of it; clear() drops
      // the end or failure state that this look ahead may have left.
      words.clear();
      words.seekg(at);
    }
    e.bytes = ParseHex(words);
    entries.push_back(std::move(e));
  }
  if (ok != nullptr) *ok = true;
  return entries;
}

bool SynthProcess::Stop() {
  if (pid_ <= 0) return true;
  kill(pid_, SIGTERM);
  const bool ended = Reap(pid_, kStartMs);
  pid_ = -1;
  // Closed only after the child is reaped, so a last line it prints while ending does not meet a
  // broken pipe.
  if (out_ >= 0) close(out_);
  out_ = -1;
  return ended;
}

bool JackServerAnswers() {
  jack_status_t status{};
  // JackNoStartServer keeps the question from starting a server itself.
  jack_client_t* client = jack_client_open("sorcom-probe", JackNoStartServer, &status);
  if (client == nullptr) return false;
  jack_client_close(client);
  return true;
}

void JackServer::Lock() {
  // One JACK test at a time on this machine: servers starting side by side share JACK's
  // registry of shared memory, and a loaded machine then loses events between them.
  lock_ = open("/tmp/sorcom-jack-tests.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
  if (lock_ >= 0) {
    // flock waits for the holder, and a second JackServer in the same process would wait for the
    // first one in vain, since each opens the file anew. O_CLOEXEC keeps jackd from inheriting the
    // lock.
    while (flock(lock_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

JackServer::JackServer() {
  Lock();
  // A server found here leaves pid_ at -1, so the destructor does not stop it.
  if (std::getenv("JACK_DEFAULT_SERVER") != nullptr && JackServerAnswers()) return;
  StartOwn(256, "sorcom-test-" + std::to_string(getpid()));
}

JackServer::JackServer(int frames) {
  Lock();
  const char* former = std::getenv("JACK_DEFAULT_SERVER");
  restore_ = true;
  had_server_ = former != nullptr;
  // The text is copied before StartOwn calls setenv, which may invalidate the pointer from getenv.
  if (had_server_) former_server_ = former;
  StartOwn(frames, "sorcom-test-" + std::to_string(getpid()) + "-" + std::to_string(frames));
}

void JackServer::StartOwn(int frames, const std::string& name) {
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  // Synchronous: the server waits for its clients each period instead of dropping the
  // data of one that is late, which a loaded test machine would otherwise see.
  pid_ = Spawn({"jackd", "-S", "--no-realtime", "-t", "5000", "-n", name, "-d", "dummy", "-r",
                "48000", "-p", std::to_string(frames)},
               nullptr);
  if (pid_ <= 0) {
    problem_ = "jackd could not be started (is jackd2 installed?)";
    return;
  }
  // The server takes a moment to come up; ask until it answers.
  for (int k = 0; k < 100; ++k) {
    if (JackServerAnswers()) return;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Already reaped, so the destructor must not signal a pid that may since belong to another
      // process.
      pid_ = -1;
      problem_ = "jackd ended at once";
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  problem_ = "jackd did not answer";
}

JackServer::~JackServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    Reap(pid_, 5000);
  }
  if (restore_) {
    if (had_server_) {
      setenv("JACK_DEFAULT_SERVER", former_server_.c_str(), 1);
    } else {
      unsetenv("JACK_DEFAULT_SERVER");
    }
  }
  if (lock_ >= 0) close(lock_);  // releases the lock
}

}  // namespace sorcom::testing
