// A synth that does not answer makes the tool's command fail: sorcom runs as a process
// against sorcom-synth on pseudo-terminals, silent or answering, and on JACK behind a link
// that drops events larger than it has room for, as netjack1 does, with the library's
// JACK writer capped for that link or not.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/synth_process.h"
#include "support/temp_dir.h"

namespace {

using sorcom::testing::ProcessPlan;
using sorcom::testing::ProcessResult;
using sorcom::testing::RunProcess;
using sorcom::testing::SynthProcess;
using sorcom::testing::TempDir;

constexpr const char* kSilent = "the synth did not answer";

class SilentSynthTool : public ::testing::Test {
 protected:
  SilentSynthTool() {
    // Short timeouts: every unanswered request costs one.
    dir_.Write("sorcom.ini", "[Timeouts]\nDMQ Pro Main Synth Out 1=150\n");
    const std::string wav = std::string(SORCOM_TEST_SOURCE_DIR) + "/../examples/pluck-a4.wav";
    std::ifstream in(wav, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    dir_.Write("pluck.wav", bytes.str());
  }
  ProcessResult Run(const std::string& backend, std::vector<std::string> args) const {
    ProcessPlan plan;
    plan.argv = {SORCOM_TOOL_PATH, "-q"};
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    plan.env = {{"SORCOM_WINDIR", dir_.path()},
                {"SORCOM_MODULE_DIR", dir_.path()},
                {"SORCOM_MIDI", backend},
                {"SORCOM_MIDI_MAP", dir_.File("sorcom-midi.ini")},
                {"XDG_STATE_HOME", dir_.File("state")},
                {"HOME", dir_.path()}};
    return RunProcess(plan);
  }

  TempDir dir_;
};

TEST_F(SilentSynthTool, EveryCommandWhoseExchangeWentUnansweredExitsOne) {
  const std::vector<std::vector<std::string>> commands = {
      {"report"},           {"report", "memory"},
      {"bank", "refresh"},  {"sample", "send", dir_.File("pluck.wav"), "-n", "400"},
      {"programs", "list"},
  };
  for (const bool silent : {false, true}) {
    SynthProcess synth;
    std::vector<std::string> options = {"--pty", "--map=" + dir_.File("sorcom-midi.ini")};
    if (silent) options.push_back("--fault=silent");
    std::string error;
    ASSERT_TRUE(synth.Start(options, &error)) << error;
    for (const auto& command : commands) {
      SCOPED_TRACE((silent ? "silent: " : "answering: ") + command[0] + " " +
                   (command.size() > 1 ? command[1] : ""));
      const ProcessResult r = Run("alsa", command);
      if (silent) {
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.err.find(kSilent), std::string::npos) << r.err;
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find(kSilent), std::string::npos) << r.err;
      }
    }
  }
}

// The link drops events over 200 bytes. Uncapped, the download's blocks vanish and the
// synth then takes the next requests for sample data: the tool says the synth did not
// answer. Capped to the link, the whole sample arrives and the command succeeds.
TEST_F(SilentSynthTool, ASampleDownloadALinkDroppedIsReportedAndCappedWritesGetThrough) {
  sorcom::testing::JackServer jack(64);
  ASSERT_TRUE(jack.problem().empty()) << jack.problem();
  struct Case {
    const char* limits;  // [JACK Limits] of the library for the synth's client
    int status;
  } cases[] = {{"", 1}, {"200, 200", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limits);
    const std::string client = sorcom::testing::UniqueSynthClient();
    dir_.Write("sorcom-midi.ini",
               *c.limits == '\0' ? "" : "[JACK Limits]\n" + client + " = " + c.limits + "\n");
    SynthProcess synth;
    std::string error;
    ASSERT_TRUE(synth.Start({"--jack=" + client, "--drop-events-over=200"}, &error)) << error;
    const ProcessResult r = Run("jack", {"sample", "send", dir_.File("pluck.wav"), "-n", "400"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.find(kSilent) != std::string::npos, c.status != 0) << r.err;
    bool ok = false;
    size_t downloads = 0;
    for (const auto& e : synth.Log(&ok)) {
      if (e.kind == "sysex" && e.bytes.size() > 12 && e.bytes[4] == 5 && !e.discarded) ++downloads;
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(downloads, c.status == 0 ? 1u : 0u);
  }
}

}  // namespace
