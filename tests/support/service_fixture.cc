// See service_fixture.h.
#include "support/service_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Each test gets a directory whose socket path is both the address of its service and the mark by
// which that service is recognised. Start gives client programs an environment built around that
// path, and the pid of the service they bring up is kept in a lock file beside the socket.
// ServicePid reads that pid back and checks it against /proc, WaitForNoService polls it, and
// TearDown uses both to end the service after the programs, before it looks for sanitizer reports.
extern char** environ;

namespace sorcom::testing {
namespace {

constexpr const char* kSanitizerLog = "sanitizer";

bool Named(const std::string& entry, const char* name) {
  const std::string prefix = std::string(name) + "=";
  return entry.compare(0, prefix.size(), prefix) == 0;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// True when `pid` is a live process (not a zombie) whose command line names `socket`.
bool ServesSocket(pid_t pid, const std::string& socket) {
  if (pid <= 0) return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  const std::string stat = ReadAll(proc + "/stat");
  // The program name stands in parentheses and may itself contain blanks or a ")", so the state
  // letter is found from the last one: in "42 (a) b) Z 1" it is Z, two characters on.
  const size_t paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] == 'Z') {
    return false;
  }
  const std::string cmdline = ReadAll(proc + "/cmdline");
  return cmdline.find(socket) != std::string::npos;
}

}  // namespace

ServiceTest::ServiceTest() : socket_(dir_.File("sorcomd.socket")) {
  chmod(dir_.path().c_str(), 0700);
}

void ServiceTest::TearDown() {
  // The programs first: a running one could start the service again.
  probes_.clear();
  for (const pid_t service : ServicePids()) kill(service, SIGKILL);
  EXPECT_TRUE(WaitForNoService()) << "a service in " << dir_.path() << " did not end";
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    if (entry.path().filename().string().rfind(kSanitizerLog, 0) == 0) {
      ADD_FAILURE() << "sanitizer report " << entry.path() << ":\n" << ReadAll(entry.path());
    }
  }
}

ProbeProcess& ServiceTest::Start(const std::vector<std::string>& steps,
                                 const std::vector<std::string>& extra_env) {
  std::vector<std::string> argv = {SORCOM_PROBE_PATH};
  argv.insert(argv.end(), steps.begin(), steps.end());
  return StartProgram(argv, extra_env);
}

std::string ServiceTest::ServiceProgram() {
  const std::string library = SORCOM_LIBRARY_PATH;
  return library.substr(0, library.rfind('/')) + "/sorcomd";
}

ProbeProcess& ServiceTest::StartProgram(const std::vector<std::string>& argv,
                                        const std::vector<std::string>& extra_env) {
  // The test's own environment, without what points the library elsewhere.
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (Named(entry, "SORCOM_SERVICE") || Named(entry, "SORCOM_MODULE_DIR") ||
        Named(entry, "SORCOM_WINDIR") || Named(entry, "SORCOMD_LINGER_MS") ||
        Named(entry, "SORCOM_MIDI") || Named(entry, "SORCOM_STATE") ||
        Named(entry, "SORCOM_PACE") || Named(entry, "XDG_STATE_HOME") ||
        Named(entry, "ASAN_OPTIONS") || Named(entry, "UBSAN_OPTIONS")) {
      continue;
    }
    env.push_back(entry);
  }
  // In the sanitizer build the service's reports would go to its /dev/null: they go to
  // files that TearDown shows.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const char* value = std::getenv(name);
    env.push_back(std::string(name) + "=" + (value != nullptr ? std::string(value) + ":" : "") +
                  "log_path=" + dir_.File(kSanitizerLog));
  }
  env.push_back("SORCOM_SERVICE=" + socket_);
  env.push_back("SORCOM_WINDIR=" + dir_.path());
  env.push_back("SORCOMD_LINGER_MS=" + std::to_string(kLingerMs));
  // The service keeps its state in the test's directory, never the user's.
  env.push_back("XDG_STATE_HOME=" + dir_.File("state"));
  for (const std::string& entry : extra_env) {
    const std::string name = entry.substr(0, entry.find('='));
    std::erase_if(env, [&](const std::string& e) { return Named(e, name.c_str()); });
    env.push_back(entry);
  }
  probes_.push_back(std::make_unique<ProbeProcess>(argv, env));
  return *probes_.back();
}

std::vector<std::string> ServiceTest::Results(ProbeProcess& probe) {
  std::vector<std::string> results;
  for (std::string& line : probe.Lines()) {
    if (line != "note") results.push_back(std::move(line));
  }
  return results;
}

void ServiceTest::Touch(const std::string& name) const {
  const int fd = open(dir_.File(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

int ServiceTest::Field(const std::string& line, const std::string& key) {
  // The leading blank keeps "last" from matching inside a longer key, and the 2 below skips that
  // blank and the "=": in "notes on=3 last=100" the match is at 10 and the number at 16.
  const size_t at = line.find(" " + key + "=");
  if (at == std::string::npos) return -1000;
  return std::atoi(line.c_str() + at + key.size() + 2);
}

std::string ServiceTest::TextField(const std::string& line, const std::string& key) {
  const size_t at = line.find(" " + key + "=");
  return at == std::string::npos ? std::string() : line.substr(at + key.size() + 2);
}

std::string ServiceTest::BankFile() {
  const std::string library = SORCOM_LIBRARY_PATH;
  return library.substr(0, library.rfind('/')) + "/ROM.SBF";
}

pid_t ServiceTest::ServicePid(const std::string& socket) const {
  const std::string& at = socket.empty() ? socket_ : socket;
  // The lock file keeps the pid of the last service after it ended; only a live process
  // serving this socket counts.
  const pid_t pid = static_cast<pid_t>(std::atol(ReadAll(at + ".lock").c_str()));
  return ServesSocket(pid, at) ? pid : 0;
}

std::vector<pid_t> ServiceTest::ServicePids() const {
  std::vector<pid_t> pids;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = entry.path().string();
    const std::string suffix = ".socket.lock";
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      continue;
    }
    if (const pid_t pid = ServicePid(name.substr(0, name.size() - 5))) pids.push_back(pid);
  }
  return pids;
}

bool ServiceTest::WaitForNoService() const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ServicePids().empty()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace sorcom::testing
