// The sorcom tool as a client of the service: its embedded synth then lives in the
// service and outlives each run, so --fresh has to empty it, and must not do so while
// another program uses it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/service_fixture.h"

namespace sorcom::testing {
namespace {

class ToolThroughService : public ServiceTest {
 protected:
  ProcessResult Tool(std::vector<std::string> args) const {
    return RunProcess(ToolSpec(std::move(args)));
  }
  ProcessPlan ToolSpec(std::vector<std::string> args) const {
    ProcessPlan plan;
    plan.argv = {SORCOM_TOOL_PATH};
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    plan.env = {
        {"SORCOM_SERVICE", socket()},
        {"SORCOM_WINDIR", dir_.path()},
        {"SORCOM_MODULE_DIR", std::filesystem::path(SORCOM_LIBRARY_PATH).parent_path().string()},
        {"SORCOMD_LINGER_MS", "5000"},
        {"XDG_STATE_HOME", dir_.File("state")},
        {"HOME", dir_.path()},
        {"TERM", "xterm"},
        {"COLUMNS", "100"}};
    plan.guard_seconds = 60;
    return plan;
  }
  ProcessResult FreshLoad() const {
    return Tool({"--fresh", "sample", "load", SORCOM_TEST_SOURCE_DIR "/../examples/pluck-a4.wav",
                 "--program", "0", "--root-key", "69"});
  }
};

TEST_F(ToolThroughService, FreshEmptiesTheSynthTheServiceKeptFromTheLastRun) {
  const ProcessResult first = FreshLoad();
  ASSERT_EQ(first.status, 0) << first.err;
  ASSERT_GT(ServicePid(), 0);  // it lingers: the second run finds the same synth
  const ProcessResult second = FreshLoad();
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_NE(first.out.find("keymap numbers         130"), std::string::npos) << first.out;
  EXPECT_EQ(second.out, first.out);
}

// The service kept its copy of the synth bank from the last run; --fresh empties the synth
// under it, so that copy is read again and lists nothing the synth no longer holds.
TEST_F(ToolThroughService, FreshReadsTheEmptiedSynthBankAgain) {
  const ProcessResult load = FreshLoad();
  ASSERT_EQ(load.status, 0) << load.err;
  const ProcessResult kept = Tool({"--json", "programs"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  const ProcessResult fresh = Tool({"--json", "--fresh", "programs"});
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_NE(kept.out, fresh.out);
  EXPECT_EQ(fresh.out.find("pluck-a4"), std::string::npos) << fresh.out;
  EXPECT_NE(kept.out.find("pluck-a4"), std::string::npos) << kept.out;
}

// A sorcom that keeps its synth in its own process holds the state file for its whole run;
// a command through the service waits for it and says so.
TEST_F(ToolThroughService, ACommandWaitingForTheStateFileSaysSo) {
  const std::string dir = dir_.File("state") + "/sorcom";
  std::filesystem::create_directories(dir);
  const int held =
      ::open((dir + "/synth-0.state.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::thread release([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    flock(held, LOCK_UN);
  });
  const ProcessResult r = Tool({"synths"});
  release.join();
  ::close(held);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("sorcom: waiting for the state file"), std::string::npos) << r.err;
}

TEST_F(ToolThroughService, FreshIsRefusedWhileAnotherProgramUsesTheSynth) {
  ProbeProcess& other = Start({"synths", "insert=kept", TouchStep("up"), AwaitStep("go")});
  ASSERT_TRUE(other.WaitFor("touch up"));
  const ProcessResult refused = FreshLoad();
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("in use by 1 other program"), std::string::npos) << refused.err;
  // Without --fresh the tool works on the shared synth as it stands.
  const ProcessResult shared = Tool({"synths"});
  EXPECT_EQ(shared.status, 0) << shared.err;
  // The service's MIDI devices, as the service's backend sees them.
  const ProcessResult devices = Tool({"--json", "devices"});
  EXPECT_NE(devices.out.find(
                "{\"kind\":\"input\",\"device\":0,\"name\":\"DMQ Pro Main Synth In 1\",\"synth\":0,"
                "\"backend\":\"virtual\",\"emulated\":true}"),
            std::string::npos)
      << devices.out;
  Touch("go");
  EXPECT_EQ(other.Wait(), 0);
}

// The synth bank the service holds is read once: a later command neither reads it again
// (which would drop the file links of every program) nor, in a new service, loses what
// the kept quick-load bank holds.
TEST_F(ToolThroughService, FileLinksLastAcrossCommandsAndAcrossANewService) {
  ASSERT_EQ(FreshLoad().status, 0);
  for (const char* when : {"same service", "new service"}) {
    SCOPED_TRACE(when);
    const std::string bank = dir_.File(std::string(when) + ".sbf");
    const ProcessResult save = Tool({"bank", "save", "-o", bank});
    ASSERT_EQ(save.status, 0) << save.err;
    EXPECT_NE(dir_.Read(std::string(when) + ".sbf").find("examples/pluck-a4.wav"),
              std::string::npos);
    const ProcessResult info = Tool({"--json", "sample", "info", "330"});
    EXPECT_NE(info.out.find("examples/pluck-a4.wav"), std::string::npos) << info.out;
    // Let the service end: the next round starts a new one.
    ASSERT_GT(ServicePid(), 0);
    kill(ServicePid(), SIGTERM);
    ASSERT_TRUE(WaitForNoService());
  }
}

// Ctrl-C during a paced download into a synth bank the service has read already. A sample
// download cannot be cut, and the library never halts a download or a load: the first
// Ctrl-C says so at once with about the time it has left, and the tool ends by itself
// once the operation has completed, says so and exits 0 with the sample (and for a load
// its keymap and program) in place; a second Ctrl-C ends it at once, and the service
// completes the stream by itself, so the synth answers the next command.
TEST_F(ToolThroughService, CtrlCDuringASampleDownload) {
  ASSERT_EQ(FreshLoad().status, 0);
  // Pacing is part of the service's identity: the paced commands get a service of their
  // own, which takes the state the last one kept.
  ASSERT_EQ(Tool({"service", "stop"}).status, 0);
  const std::string wav = SORCOM_TEST_SOURCE_DIR "/../examples/pluck-a4.wav";
  const ProcessPlan send = ToolSpec({"--pace", "sample", "send", wav, "--number", "331"});
  const std::string note = "sorcom: a sample download cannot be cut; it ends in about ";
  struct Case {
    const char* what;
    ProcessPlan plan;
    std::vector<std::string> check;  // a command that finds what the operation made
  };
  const Case cases[] = {
      {"send", send, {"--pace", "headers", "show", "331"}},
      {"load",
       ToolSpec({"--pace", "sample", "load", wav, "-p", "40"}),
       {"--pace", "programs", "show", "40"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessResult r =
        RunOnTerminal(c.plan, {{"Sending sample pluck-a4.wav ... [", ""}, {"]  20%", "\x03"}});
    EXPECT_EQ(r.status, 0) << r.out;  // it completed all the same
    const size_t at = r.out.find(note);
    ASSERT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find("] 100%", at), std::string::npos)
        << "the download went on to its end: " << r.out;
    EXPECT_NE(r.out.find("interrupted, but the operation had completed", at), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("the operation was halted"), std::string::npos) << r.out;
    const ProcessResult made = Tool(c.check);
    EXPECT_EQ(made.status, 0) << made.err;
  }
  {
    const ProcessResult r = RunOnTerminal(
        send, {{"Sending sample pluck-a4.wav ... [", ""}, {"]  20%", "\x03"}, {note, "\x03"}});
    EXPECT_EQ(r.status, 128 + SIGINT) << r.out;
    EXPECT_EQ(r.out.find("] 100%"), std::string::npos)
        << "it ended before the download did: " << r.out;
    const ProcessResult after = Tool({"--pace", "--json", "report", "version"});
    EXPECT_EQ(after.status, 0) << after.err;
    EXPECT_NE(after.out.find("\"version_word\":257"), std::string::npos) << after.out;
  }
}

// The transfer's walk starts with "Sending sample headers and keymaps...": that is no
// download, so a Ctrl-C there halts at once.
TEST_F(ToolThroughService, CtrlCAtTheStartOfAProgramTransferHalts) {
  ASSERT_EQ(FreshLoad().status, 0);
  const ProcessResult to_scratch = Tool({"program", "transfer", "0", "--to-scratch"});
  ASSERT_EQ(to_scratch.status, 0) << to_scratch.err;
  ASSERT_EQ(Tool({"service", "stop"}).status, 0);
  const ProcessPlan transfer = ToolSpec({"--pace", "program", "transfer", "0", "--to-synth"});
  const ProcessResult r = RunOnTerminal(transfer, {{"Sending sample headers and keymaps", "\x03"}});
  EXPECT_NE(r.out.find("sorcom: halting"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("cannot be cut"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("interrupted"), std::string::npos) << r.out;
  EXPECT_EQ(r.status, 1) << r.out;
}

// While another program's long operation holds the busy flag, the tool says why it waits;
// it goes on once that operation has ended (here: halted by a third program).
TEST_F(ToolThroughService, TheToolSaysWhenItWaitsForAnotherProgramsOperation) {
  ASSERT_EQ(FreshLoad().status, 0);
  ProbeProcess& sender =
      Start({"synths", "window", "own", "pace=1", TouchStep("up"), "send=" + BankFile()});
  ProbeProcess& halter = Start({"synths", AwaitStep("go"), "sleep=1500", "halt"});
  ASSERT_TRUE(sender.WaitFor("touch up"));
  ASSERT_TRUE(sender.WaitFor("note"));  // the bank open is under way
  Touch("go");
  const ProcessResult r = Tool({"programs"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "sorcom: waiting for another program's operation\n");
  EXPECT_NE(r.out.find("number"), std::string::npos) << r.out;
  EXPECT_EQ(halter.Wait(), 0);
  EXPECT_EQ(sender.Wait(), 0);
}

// Relative names (a state file, a WAV file) given in one directory still name the same
// files for a new service, which runs in a working directory of its own.
TEST_F(ToolThroughService, RelativeNamesLastAcrossANewService) {
  std::filesystem::create_directories(dir_.File("work/state"));
  std::filesystem::copy_file(SORCOM_TEST_SOURCE_DIR "/../examples/pluck-a4.wav",
                             dir_.File("work/x.wav"));
  const auto in_work = [this](const std::string& args) {
    ProcessPlan plan = ToolSpec({});
    plan.argv = {"/bin/sh", "-c",
                 "cd '" + dir_.File("work") +
                     "' && exec '" SORCOM_TOOL_PATH "' --state state/s.state " + args};
    return RunProcess(plan);
  };
  ASSERT_EQ(in_work("--fresh -q sample load x.wav -p 20").status, 0);
  // Another state file has a service (and a socket) of its own.
  EXPECT_EQ(ServicePid(), 0);
  ASSERT_EQ(ServicePids().size(), 1u);
  kill(ServicePids().front(), SIGTERM);
  ASSERT_TRUE(WaitForNoService());
  const ProcessResult info = in_work("--json sample info 330");
  EXPECT_NE(info.out.find("\"file\":\"" + dir_.File("work/x.wav") + "\""), std::string::npos)
      << info.out << info.err;
}

}  // namespace
}  // namespace sorcom::testing
