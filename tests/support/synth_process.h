// sorcom-synth as a child process for the real-port tests, and a JACK server for them.
//
// SynthProcess starts the program with the given options and a log file, waits for its
// "ready" line (collecting the port lines before it), hands out its traffic log on
// request, and ends it (SIGTERM; killed if it does not end). JackServer makes sure a JACK
// server is reachable: the one $JACK_DEFAULT_SERVER names when it answers, else (or when
// a period size is asked for) a dummy server of its own under a name of its own, which it
// stops again. JACK tests run one at
// a time on a machine (a lock file), whichever process runs them.
#pragma once

#include <sys/types.h>

#include <map>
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

class SynthProcess {
 public:
  SynthProcess() = default;
  ~SynthProcess();
  SynthProcess(const SynthProcess&) = delete;
  SynthProcess& operator=(const SynthProcess&) = delete;

  // False (with `error`) when it did not start or did not get ready in time.
  bool Start(const std::vector<std::string>& options, std::string* error);
  // "main", "daughter", "replies": what the program said about its ports.
  std::string Port(const std::string& name) const;
  // The log as it stands now; empty with `ok` false when the program did not answer.
  std::vector<SynthLogEntry> Log(bool* ok = nullptr);
  // Ends the program; true when it ended by itself after SIGTERM.
  bool Stop();
  bool running() const { return pid_ > 0; }

 private:
  bool ReadLine(std::string* line, int timeout_ms);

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
  int lock_ = -1;
  std::string problem_;
  bool restore_ = false;
  bool had_server_ = false;
  std::string former_server_;
};

// Whether a JACK server answers under the current $JACK_DEFAULT_SERVER.
bool JackServerAnswers();

}  // namespace sorcom::testing
