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

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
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
// How long a JACK server may take to end after SIGTERM before it is killed (and its
// registry entry given back).
constexpr int kJackStopMs = 30000;

// The environment with `name` set to `value`.
std::vector<std::string> EnvironmentWith(const std::string& name, const std::string& value) {
  std::vector<std::string> env;
  const std::string prefix = name + "=";
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0) env.emplace_back(*e);
  }
  env.push_back(prefix + value);
  return env;
}

// Starts argv[0] (looked up on PATH) with `env` (null: this process's environment);
// standard output goes to a pipe whose reading end lands in `out`, or with standard error
// to /dev/null when `out` is null.
pid_t Spawn(const std::vector<std::string>& argv, int* out,
            const std::vector<std::string>* env = nullptr) {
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
  std::vector<char*> envp;
  if (env != nullptr) {
    for (const std::string& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(),
                   env != nullptr ? envp.data() : environ) != 0) {
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (out != nullptr && pid > 0) {
    *out = pipe_fds[0];
  } else {
    close(pipe_fds[0]);
  }
  return pid;
}

// Waits for the child to end, up to `ms`; true when it ended.
bool WaitEnded(pid_t pid, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Waits for the child to end, up to `ms`; kills it after that. True when it ended itself.
bool Reap(pid_t pid, int ms) {
  if (WaitEnded(pid, ms)) return true;
  int status = 0;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return false;
}

std::vector<std::string> DummyJackd(const std::string& name, int frames) {
  // Synchronous: the server waits for its clients each period instead of dropping the
  // data of one that is late, which a loaded test machine would otherwise see.
  return {"jackd", "-S", "--no-realtime",       "-t", "5000", "-n", name, "-d", "dummy", "-r",
          "48000", "-p", std::to_string(frames)};
}

bool AnswersAs(const std::string& name) {
  jack_status_t status{};
  jack_client_t* client = jack_client_open(
      "sorcom-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
      name.c_str());
  if (client == nullptr) return false;
  jack_client_close(client);
  return true;
}

// Until the server `name` answers (true) or its process `pid` ended (false), for at most
// ten seconds.
bool AwaitServer(pid_t pid, const std::string& name) {
  for (int k = 0; k < 100; ++k) {
    if (AnswersAs(name)) return true;
    if (WaitEnded(pid, 0)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Ends JACK server `pid` (named `name`) with SIGTERM and waits for it. One that does not
// end in time is killed, which leaves its entry in JACK's registry of servers; a server
// started and stopped under the same name takes the entry back and frees it.
// The semaphores a JACK server left in /dev/shm for its clients (jackd does not remove
// them at its end): those of server `name` alone, which has ended.
void RemoveJackSemaphores(const std::string& name) {
  const std::string prefix = "jack_sem." + std::to_string(getuid()) + "_" + name + "_";
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) {
      std::filesystem::remove(entry.path(), ignored);
    }
  }
}

void StopJackd(pid_t pid, const std::string& name) {
  struct Leftovers {
    const std::string& name;
    ~Leftovers() { RemoveJackSemaphores(name); }
  } leftovers{name};
  kill(pid, SIGTERM);
  if (WaitEnded(pid, kJackStopMs)) return;
  int status = 0;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  const pid_t again = Spawn(DummyJackd(name, 256), nullptr);
  if (again <= 0) return;
  AwaitServer(again, name);
  kill(again, SIGTERM);
  if (!WaitEnded(again, kJackStopMs)) {
    kill(again, SIGKILL);
    waitpid(again, &status, 0);
  }
}

// A server name no other run on this machine uses: JACK's registry is machine-wide.
std::string UniqueServerName(const std::string& tag) {
  std::random_device device;
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", device());
  return "sorcom-test-" + std::to_string(getpid()) + "-" + tag + "-" + suffix;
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

std::optional<RemoteJack> RemoteJackFromEnvironment() {
  const auto get = [](const char* name) {
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
  };
  RemoteJack remote;
  remote.server = get("SORCOM_TEST_REMOTE_SERVER");
  remote.netns = get("SORCOM_TEST_REMOTE_NETNS");
  std::istringstream ports(get("SORCOM_TEST_REMOTE_PORTS"));
  std::getline(ports, remote.main_source, ',');
  std::getline(ports, remote.daughter_source, ',');
  std::getline(ports, remote.replies_sink, ',');
  std::istringstream options(get("SORCOM_TEST_REMOTE_SYNTH_OPTIONS"));
  for (std::string option; options >> option;) remote.synth_options.push_back(option);
  if (remote.server.empty() || remote.main_source.empty() || remote.replies_sink.empty()) {
    return std::nullopt;
  }
  return remote;
}

bool SynthProcess::Start(const std::vector<std::string>& options, std::string* error) {
  std::vector<std::string> argv = {SORCOM_SYNTH_PATH, "--log", dir_.File("log.txt")};
  argv.insert(argv.end(), options.begin(), options.end());
  return Launch(std::move(argv), {}, error);
}

bool SynthProcess::StartRemote(const std::vector<std::string>& options, const std::string& client,
                               const RemoteJack& remote, std::string* error) {
  std::vector<std::string> argv;
  if (!remote.netns.empty()) argv = {"ip", "netns", "exec", remote.netns};
  argv.insert(argv.end(), {SORCOM_SYNTH_PATH, "--log", dir_.File("log.txt"), "--jack=" + client});
  argv.insert(argv.end(), remote.synth_options.begin(), remote.synth_options.end());
  argv.insert(argv.end(), options.begin(), options.end());
  if (!Launch(std::move(argv), EnvironmentWith("JACK_DEFAULT_SERVER", remote.server), error)) {
    return false;
  }
  // The program's ports to the link's ports of its server.
  jack_status_t status{};
  jack_client_t* wiring = jack_client_open(
      "sorcom-test-wiring", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
      &status, remote.server.c_str());
  if (wiring == nullptr) {
    *error = "the remote JACK server " + remote.server + " does not answer";
    Stop();
    return false;
  }
  const std::pair<std::string, std::string> wires[] = {{remote.main_source, Port("main")},
                                                       {remote.daughter_source, Port("daughter")},
                                                       {Port("replies"), remote.replies_sink}};
  for (const auto& [from, to] : wires) {
    if (from.empty() || to.empty()) continue;
    const int connected = jack_connect(wiring, from.c_str(), to.c_str());
    if (connected != 0 && connected != EEXIST) {
      *error = "cannot connect " + from + " to " + to + " on " + remote.server;
      jack_client_close(wiring);
      Stop();
      return false;
    }
  }
  jack_client_close(wiring);
  return true;
}

bool SynthProcess::Launch(std::vector<std::string> argv, const std::vector<std::string>& env,
                          std::string* error) {
  pid_ = Spawn(argv, &out_, env.empty() ? nullptr : &env);
  if (pid_ <= 0) {
    *error = "sorcom-synth did not start";
    return false;
  }
  std::string line;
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
  if (std::getenv("JACK_DEFAULT_SERVER") != nullptr && JackServerAnswers()) return;
  StartOwn(256, UniqueServerName("256"));
}

JackServer::JackServer(int frames) {
  Lock();
  const char* former = std::getenv("JACK_DEFAULT_SERVER");
  restore_ = true;
  had_server_ = former != nullptr;
  if (had_server_) former_server_ = former;
  StartOwn(frames, UniqueServerName(std::to_string(frames)));
}

void JackServer::StartOwn(int frames, const std::string& name) {
  setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
  name_ = name;
  pid_ = Spawn(DummyJackd(name, frames), nullptr);
  if (pid_ <= 0) {
    problem_ = "jackd could not be started (is jackd2 installed?)";
    return;
  }
  // The server takes a moment to come up; ask until it answers.
  if (AwaitServer(pid_, name)) return;
  if (WaitEnded(pid_, 0)) {
    pid_ = -1;
    problem_ = "jackd ended at once (are JACK's 8 servers already running on this machine?)";
    return;
  }
  problem_ = "jackd did not answer";
}

JackServer::~JackServer() {
  if (pid_ > 0) StopJackd(pid_, name_);
  if (restore_) {
    if (had_server_) {
      setenv("JACK_DEFAULT_SERVER", former_server_.c_str(), 1);
    } else {
      unsetenv("JACK_DEFAULT_SERVER");
    }
  }
  if (lock_ >= 0) close(lock_);  // releases the lock
}

std::string UniqueSynthClient() {
  static std::atomic<int> started{0};
  return "sorcom-synth-" + std::to_string(getpid()) + "-" + std::to_string(started++);
}

}  // namespace sorcom::testing
