// The state a service keeps for the sorcom tool: the emulated memory and the banks are
// kept by the service after each change and come back after the service is killed;
// reads write nothing; each state file has a service, banks and marks of its own, and
// options that would share one are refused by name; a user's own "Quick Load Bank" is
// never touched; the state directory and its files are the user's alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/service_fixture.h"

namespace sorcom::testing {
namespace {

namespace fs = std::filesystem;

class ToolState : public ServiceTest {
 protected:
  ProcessPlan Plan(std::vector<std::string> args) const {
    ProcessPlan plan;
    plan.argv = {SORCOM_TOOL_PATH};
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    plan.env = {{"SORCOM_SERVICE", socket()},
                {"SORCOM_WINDIR", dir_.path()},
                {"SORCOM_MODULE_DIR", fs::path(SORCOM_LIBRARY_PATH).parent_path().string()},
                {"SORCOMD_LINGER_MS", "5000"},
                {"XDG_STATE_HOME", dir_.File("state")},
                {"HOME", dir_.path()},
                {"COLUMNS", "100"}};
    plan.guard_seconds = 60;
    return plan;
  }
  ProcessResult Tool(std::vector<std::string> args) const { return RunProcess(Plan(args)); }
  std::string StateDir() const { return dir_.File("state/sorcom"); }
  std::string Wav() const { return SORCOM_TEST_SOURCE_DIR "/../examples/pluck-a4.wav"; }
  void KillServices() {
    for (const pid_t pid : ServicePids()) kill(pid, SIGKILL);
    ASSERT_TRUE(WaitForNoService());
  }
};

struct Stamp {
  ino_t inode = 0;
  int64_t mtime_ns = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// What the service holds is kept the moment a command that changed it ends: a kill -9 of
// the service then brings back the same memory, the same banks and the same marks.
TEST_F(ToolState, AKilledServiceBringsBackExactlyWhatWasThere) {
  ASSERT_EQ(Tool({"-q", "sample", "load", Wav(), "--program", "5", "--root-key", "69"}).status, 0);
  ASSERT_EQ(Tool({"-q", "--scratch", "programs", "delete", "0"}).status, 1);  // nothing there
  ASSERT_EQ(Tool({"-q", "bank", "copy", "--to-scratch"}).status, 0);
  const std::vector<std::vector<std::string>> listings = {{"--json", "programs"},
                                                          {"--json", "programs", "show", "5"},
                                                          {"--json", "sample", "info", "330"},
                                                          {"--json", "--scratch", "programs"},
                                                          {"--json", "bank", "status"},
                                                          {"--json", "--scratch", "bank", "status"},
                                                          {"--json", "report", "memory"}};
  std::vector<std::string> before;
  for (const auto& listing : listings) {
    const ProcessResult r = Tool(listing);
    ASSERT_EQ(r.status, 0) << r.err;
    before.push_back(r.out);
  }
  EXPECT_NE(before[2].find("pluck-a4.wav"), std::string::npos) << before[2];
  EXPECT_NE(before[4].find("\"dirty\":true"), std::string::npos) << before[4];
  KillServices();
  for (size_t i = 0; i < listings.size(); ++i) {
    SCOPED_TRACE(listings[i].back());
    const ProcessResult r = Tool(listings[i]);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, before[i]);
  }
}

// Listings, reports, a bank's status and the service's own status write nothing: not the
// memory file, not a kept bank, not the marks.
TEST_F(ToolState, ReadsWriteNothing) {
  ASSERT_EQ(Tool({"-q", "sample", "load", Wav(), "--program", "5", "--root-key", "69"}).status, 0);
  const std::vector<std::string> files = {"synth-0.state", "synth-0.sbf", "banks.ini"};
  std::vector<Stamp> before;
  for (const std::string& f : files) {
    before.push_back(StampOf(StateDir() + "/" + f));
    ASSERT_NE(before.back().inode, 0u) << f << " was not kept";
  }
  for (const std::vector<std::string>& read : {std::vector<std::string>{"programs"},
                                               {"programs", "show", "5"},
                                               {"report", "memory"},
                                               {"bank", "status"},
                                               {"--scratch", "programs"},
                                               {"sample", "info", "330"},
                                               {"service", "status"}}) {
    SCOPED_TRACE(read.front());
    ASSERT_EQ(Tool(read).status, 0);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(StampOf(StateDir() + "/" + files[i]) == before[i]) << files[i] << " was written";
  }
}

// Two commands deleting at once: both deletes land and the bank is marked as changed,
// in this service and the next.
TEST_F(ToolState, TwoDeletesAtOnceLeaveTheBankMarkedChanged) {
  for (const char* program : {"20", "21"}) {
    ASSERT_EQ(
        Tool({"-q", "sample", "load", Wav(), "--program", program, "--root-key", "69"}).status, 0);
  }
  // Saved: nothing is marked before the deletes.
  ASSERT_EQ(Tool({"-q", "bank", "save", "-o", dir_.File("saved.sbf")}).status, 0);
  ASSERT_NE(Tool({"--json", "bank", "status"}).out.find("\"dirty\":false"), std::string::npos);
  ProcessPlan first = Plan({"-q", "programs", "delete", "20"});
  ProcessPlan second = Plan({"-q", "programs", "delete", "21"});
  ProcessResult a, b;
  std::thread one([&] { a = RunProcess(first); });
  std::thread two([&] { b = RunProcess(second); });
  one.join();
  two.join();
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  for (const char* when : {"same service", "after a kill"}) {
    SCOPED_TRACE(when);
    const ProcessResult status = Tool({"--json", "bank", "status"});
    EXPECT_NE(status.out.find("\"dirty\":true"), std::string::npos) << status.out;
    EXPECT_EQ(Tool({"programs", "show", "20"}).status, 1);
    EXPECT_EQ(Tool({"programs", "show", "21"}).status, 1);
    KillServices();
  }
}

// Changes of several programs ending at once: each command ends only once its change is
// kept, so a kill -9 right after the last one brings every change back.
TEST_F(ToolState, ChangesEndingAtOnceAreEachKeptBeforeTheirCommandEnds) {
  const std::vector<std::string> programs = {"20", "21", "22", "23", "24", "25"};
  std::vector<ProcessResult> results(programs.size() + 1);
  std::vector<std::thread> commands;
  for (size_t i = 0; i < programs.size(); ++i) {
    commands.emplace_back([&, i] {
      results[i] = RunProcess(
          Plan({"-q", "sample", "load", Wav(), "--program", programs[i], "--root-key", "69"}));
    });
  }
  commands.emplace_back([&] { results.back() = RunProcess(Plan({"-q", "volume", "93"})); });
  for (std::thread& t : commands) t.join();
  for (const ProcessResult& r : results) ASSERT_EQ(r.status, 0) << r.err;
  KillServices();
  for (const std::string& program : programs) {
    const ProcessResult show = Tool({"programs", "show", program});
    EXPECT_EQ(show.status, 0) << program << ": " << show.err;
  }
  const ProcessResult volume = Tool({"volume"});
  EXPECT_NE(volume.out.find("93"), std::string::npos) << volume.out;
}

// A bank file that does not open leaves the scratch bank and its kept copy as they were.
TEST_F(ToolState, AFailedBankOpenKeepsTheKeptBank) {
  ASSERT_EQ(Tool({"-q", "bank", "copy", "--to-scratch"}).status, 0);
  const std::string kept = StateDir() + "/scratch.sbf";
  const std::string before = dir_.Read("state/sorcom/scratch.sbf");
  ASSERT_FALSE(before.empty());
  const std::string listing = Tool({"--json", "--scratch", "programs"}).out;
  // A bank file cut inside its records: the reader answers 118 with part of it read.
  const std::string whole = dir_.Read("state/sorcom/scratch.sbf");
  dir_.Write("cut.sbf", whole.substr(0, whole.size() / 2));
  dir_.Write("not-a-bank.sbf", "no bank at all");
  for (const char* file : {"cut.sbf", "not-a-bank.sbf"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(Tool({"-q", "bank", "open", dir_.File(file), "--scratch"}).status, 1);
    EXPECT_EQ(dir_.Read("state/sorcom/scratch.sbf"), before);
    EXPECT_EQ(Tool({"--json", "--scratch", "programs"}).out, listing);
  }
  KillServices();
  EXPECT_EQ(Tool({"--json", "--scratch", "programs"}).out, listing);
}

TEST_F(ToolState, TheStateDirectoryAndItsFilesAreTheUsersAlone) {
  ASSERT_EQ(Tool({"-q", "sample", "load", Wav(), "--program", "5", "--root-key", "69"}).status, 0);
  ASSERT_EQ(Tool({"-q", "bank", "copy", "--to-scratch"}).status, 0);
  struct stat st {};
  ASSERT_EQ(stat(StateDir().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const char* f : {"synth-0.state", "synth-0.sbf", "scratch.sbf", "banks.ini"}) {
    SCOPED_TRACE(f);
    ASSERT_EQ(stat((StateDir() + "/" + f).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

// Each state file has its own service, banks and marks: what one does, the other never
// sees; the user's settings file gets no "Quick Load Bank" of ours, and one the user set
// stays as it is.
TEST_F(ToolState, NothingOfOneStateReachesAnother) {
  dir_.Write("sorcom.ini", "; mine\n[Sorvello 1]\nQuick Load Bank=" + dir_.File("mine.sbf") +
                               "\nReverb Preset=2\n");
  const std::string other = dir_.File("other/demo.state");
  ASSERT_EQ(
      Tool({"-q", "--state", other, "sample", "load", Wav(), "--program", "5", "--root-key", "69"})
          .status,
      0);
  ASSERT_EQ(Tool({"-q", "--state", other, "bank", "copy", "--to-scratch"}).status, 0);
  EXPECT_EQ(ServicePids().size(), 1u);
  const ProcessResult mine = Tool({"--json", "programs", "show", "5"});
  EXPECT_EQ(mine.out.find("pluck-a4"), std::string::npos) << mine.out;
  EXPECT_EQ(Tool({"--json", "--scratch", "programs"}).out.find("\"number\""), std::string::npos);
  EXPECT_EQ(ServicePids().size(), 2u) << "one service per state";
  EXPECT_NE(Tool({"--json", "--state", other, "programs", "show", "5"}).out.find("pluck-a4"),
            std::string::npos);
  EXPECT_TRUE(fs::exists(dir_.File("other/synth-0.sbf")));
  EXPECT_FALSE(fs::exists(StateDir() + "/scratch.sbf"));
  const std::string ini = dir_.Read("sorcom.ini");
  EXPECT_EQ(ini.find("Quick Load Bank=" + dir_.File("mine.sbf") + "\n"),
            ini.find("Quick Load Bank"))
      << ini;
  EXPECT_EQ(ini.find("Quick Load Bank"), ini.rfind("Quick Load Bank")) << ini;
  EXPECT_EQ(ini.rfind("; mine\n", 0), 0u) << ini;
}

// Options that would share one state's service, or its MIDI devices, are refused by
// name in one line that says how to end the running one; the running one goes on.
TEST_F(ToolState, OptionsThatWouldCollideAreRefusedByName) {
  ASSERT_EQ(Tool({"-q", "synths"}).status, 0);
  const pid_t running = ServicePid();
  ASSERT_GT(running, 0);
  const ProcessResult paced = Tool({"--pace", "synths"});
  EXPECT_EQ(paced.status, 1);
  EXPECT_NE(paced.err.find("pacing off"), std::string::npos) << paced.err;
  EXPECT_NE(paced.err.find("pacing on"), std::string::npos) << paced.err;
  EXPECT_NE(paced.err.find("sorcom service stop"), std::string::npos) << paced.err;
  EXPECT_EQ(std::count(paced.err.begin(), paced.err.end(), '\n'), 1) << paced.err;
  EXPECT_EQ(ServicePid(), running);

  // A second service for the same state file, at a socket of its own.
  ProcessPlan elsewhere = Plan({"synths"});
  fs::create_directories(dir_.File("elsewhere"));
  fs::permissions(dir_.File("elsewhere"), fs::perms::owner_all);
  elsewhere.env["SORCOM_SERVICE"] = dir_.File("elsewhere/sorcomd.socket");
  const ProcessResult second_service = RunProcess(elsewhere);
  EXPECT_EQ(second_service.status, 1);
  EXPECT_NE(second_service.err.find("is kept by the SORCOM service at " + socket()),
            std::string::npos)
      << second_service.err;
  EXPECT_EQ(ServicePid(), running);

  // Two states on MIDI devices of the machine would open the same devices.
  ProcessPlan a = Plan({"-q", "--state", dir_.File("a/a.state"), "service", "restart"});
  a.env["SORCOM_MIDI"] = "alsa";
  ProcessPlan b = Plan({"-q", "--state", dir_.File("b/b.state"), "service", "restart"});
  b.env["SORCOM_MIDI"] = "alsa";
  ASSERT_EQ(RunProcess(a).status, 0);
  const ProcessResult second = RunProcess(b);
  EXPECT_EQ(second.status, 1);
  EXPECT_NE(second.err.find("MIDI devices are in use by the SORCOM service"), std::string::npos)
      << second.err;
  EXPECT_NE(second.err.find(dir_.File("a/a.state")), std::string::npos) << second.err;
}

// sorcom service status, stop and restart: status and stop start no service; status
// tells the one that runs; stop ends it, restart starts the next.
TEST_F(ToolState, TheServiceCommandsTellStopAndRestartTheService) {
  const ProcessResult none = Tool({"--json", "service", "status"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_NE(none.out.find("\"running\":false"), std::string::npos) << none.out;
  EXPECT_NE(none.out.find("\"socket\":\"" + socket() + "\""), std::string::npos) << none.out;
  EXPECT_TRUE(ServicePids().empty()) << "status started a service";
  const ProcessResult stop_none = Tool({"--json", "service", "stop"});
  EXPECT_EQ(stop_none.status, 0);
  EXPECT_NE(stop_none.out.find("\"stopped\":false"), std::string::npos) << stop_none.out;
  EXPECT_TRUE(ServicePids().empty()) << "stop started a service";

  ASSERT_EQ(Tool({"-q", "synths"}).status, 0);
  const pid_t first = ServicePid();
  ASSERT_GT(first, 0);
  const ProcessResult up = Tool({"--json", "service", "status"});
  for (const std::string& want : std::vector<std::string>{
           "\"running\":true", "\"pid\":" + std::to_string(first), "\"programs\":0",
           "\"backend\":\"virtual\"", "\"state\":\"" + StateDir() + "/synth-0.state\"",
           "\"state_kept\":true", "\"pacing\":false", "\"settings\":\"" + dir_.path() + "\""}) {
    EXPECT_NE(up.out.find(want), std::string::npos) << want << " in " << up.out;
  }
  const ProcessResult text = Tool({"service", "status"});
  EXPECT_NE(text.out.find("uptime"), std::string::npos) << text.out;

  const ProcessResult restart = Tool({"--json", "service", "restart"});
  EXPECT_EQ(restart.status, 0) << restart.err;
  const pid_t second = ServicePid();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_NE(restart.out.find("\"pid\":" + std::to_string(second)), std::string::npos)
      << restart.out;
  const ProcessResult stop = Tool({"--json", "service", "stop"});
  EXPECT_EQ(stop.status, 0);
  EXPECT_NE(stop.out.find("\"stopped\":true"), std::string::npos) << stop.out;
  EXPECT_TRUE(ServicePids().empty());
  EXPECT_FALSE(fs::exists(socket())) << "a stopped service leaves no socket";
}

// Without SORCOMD_LINGER_MS the service stays well past the three seconds it used to.
TEST_F(ToolState, TheServiceLingersAfterTheLastProgram) {
  ProcessPlan plan = Plan({"-q", "synths"});
  plan.env.erase("SORCOMD_LINGER_MS");
  ASSERT_EQ(RunProcess(plan).status, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(3500));
  EXPECT_GT(ServicePid(), 0);
}

// A service that cannot listen at its socket: the command says why and exits 1, never an
// empty list.
TEST_F(ToolState, ACommandWhoseServiceCannotListenSaysWhy) {
  const std::string too_long = dir_.File(std::string(120, 's') + ".socket");
  ProcessPlan plan = Plan({"synths"});
  plan.env["SORCOM_SERVICE"] = too_long;
  const ProcessResult r = RunProcess(plan);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("socket path too long"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
}  // namespace sorcom::testing
