// sorcom-synth as a child process for the real-port tests, and a JACK server for them.
//
// SynthProcess starts the program with the given options and a log file, waits for its
// "ready" line (collecting the port lines before it), hands out its traffic log on
// request, and ends it (SIGTERM; killed if it does not end). It can also start the program
// on another JACK server than the library's, one that a network link joins to it
// (RemoteJack), and wire its ports to that server's link ports.
//
// JackServer makes sure a JACK server is reachable: the one $JACK_DEFAULT_SERVER names
// when it answers, else (or when a period size is asked for) a dummy server of its own
// under a name that no other run uses (pid and random digits), which it stops again with
// SIGTERM and waits for. JACK keeps a machine-wide registry of 8 servers, and a server
// that is killed keeps its entry until a server of the same name starts: so a server that
// does not end in time is killed and then started and stopped once more under its name,
// which gives its entry back. JACK tests run one at a time on a machine (a lock file),
// whichever process runs them.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace sorcom::testing {

struct SynthLogEntry {
  std::string port;  // "main" or "daughter"
  std::string kind;  // "short" or "sysex"
  bool discarded = false;
  std::vector<uint8_t> bytes;
};

// sorcom-synth on another JACK server: its name, the network namespace to run the
// program in (empty: this one), the ports of that server its main input, daughterboard
// input and replies are wired to, and options for the program (the limits of the link).
struct RemoteJack {
  std::string server;
  std::string netns;
  std::string main_source;
  std::string daughter_source;
  std::string replies_sink;
  std::vector<std::string> synth_options;
};
// From $SORCOM_TEST_REMOTE_SERVER, $SORCOM_TEST_REMOTE_NETNS, $SORCOM_TEST_REMOTE_PORTS
// ("MAIN,DAUGHTER,REPLIES") and $SORCOM_TEST_REMOTE_SYNTH_OPTIONS (blank-separated), as
// scripts/netjack sets them; empty unless the server and the ports are set.
std::optional<RemoteJack> RemoteJackFromEnvironment();

// A JACK client name for sorcom-synth that no other start of this process has used:
// sorcom-synth takes its name exactly, and a server may still hold the client of an
// earlier start while it goes.
std::string UniqueSynthClient();

class SynthProcess {
 public:
  SynthProcess() = default;
  ~SynthProcess();
  SynthProcess(const SynthProcess&) = delete;
  SynthProcess& operator=(const SynthProcess&) = delete;

  // False (with `error`) when it did not start or did not get ready in time.
  bool Start(const std::vector<std::string>& options, std::string* error);
  // The same on `remote`'s server with a JACK client named `client`, its ports wired.
  bool StartRemote(const std::vector<std::string>& options, const std::string& client,
                   const RemoteJack& remote, std::string* error);
  // "main", "daughter", "replies": what the program said about its ports.
  std::string Port(const std::string& name) const;
  // The log as it stands now; empty with `ok` false when the program did not answer.
  std::vector<SynthLogEntry> Log(bool* ok = nullptr);
  // Ends the program; true when it ended by itself after SIGTERM.
  bool Stop();
  bool running() const { return pid_ > 0; }

 private:
  bool ReadLine(std::string* line, int timeout_ms);
  bool Launch(std::vector<std::string> argv, const std::vector<std::string>& env,
              std::string* error);

  TempDir dir_;
  pid_t pid_ = -1;
  int out_ = -1;
  std::string pending_;
  std::map<std::string, std::string> ports_;
};

class JackServer {
 public:
  JackServer();
  // Always a dummy server of its own, with periods of `frames` frames; the former
  // $JACK_DEFAULT_SERVER comes back when it stops.
  explicit JackServer(int frames);
  ~JackServer();
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;
  // Empty when a server is reachable; else why not.
  const std::string& problem() const { return problem_; }

 private:
  void Lock();
  void StartOwn(int frames, const std::string& name);

  pid_t pid_ = -1;
  std::string name_;
  int lock_ = -1;
  std::string problem_;
  bool restore_ = false;
  bool had_server_ = false;
  std::string former_server_;
};

// Whether a JACK server answers under the current $JACK_DEFAULT_SERVER.
bool JackServerAnswers();

}  // namespace sorcom::testing
