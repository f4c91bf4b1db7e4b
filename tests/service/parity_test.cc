// Every kind of export argument gives the same answers through the service as in the
// caller's own process: the parity client is run both ways from identical directories
// and its output, its settings file and the files it wrote must match byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using sorcom::testing::ProcessPlan;
using sorcom::testing::ProcessResult;
using sorcom::testing::RunProcess;
using sorcom::testing::TempDir;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct ParityRun {
  ProcessResult result;
  std::string ini, synth_bank, scratch_bank, syx;
};

ParityRun RunParity(const TempDir& dir, const std::string& service) {
  namespace fs = std::filesystem;
  fs::create_directories(dir.File("win"));
  fs::create_directories(dir.File("work/sub"));
  fs::copy_file(SORCOM_EXAMPLE_WAV, dir.File("work/pluck.wav"));
  ProcessPlan plan;
  plan.argv = {SORCOM_PARITY_CLIENT_PATH, dir.File("work"), "pluck.wav"};
  plan.env = {{"SORCOM_SERVICE", service},
              {"SORCOM_WINDIR", dir.File("win")},
              {"SORCOM_MODULE_DIR", fs::path(SORCOM_LIBRARY_PATH).parent_path().string()},
              {"SORCOMD_LINGER_MS", "200"},
              {"XDG_STATE_HOME", dir.File("state")}};
  plan.guard_seconds = 60;
  ParityRun run;
  run.result = RunProcess(plan);
  run.ini = ReadFile(dir.File("win/sorcom.ini"));
  run.synth_bank = ReadFile(dir.File("work/synth.sbf"));
  run.scratch_bank = ReadFile(dir.File("work/sub/scratch.sbf"));
  run.syx = ReadFile(dir.File("work/bank.syx"));
  return run;
}

// Stops a service a test started, whatever state it is in.
void StopService(const std::string& socket) {
  std::istringstream lock(ReadFile(socket + ".lock"));
  pid_t pid = 0;
  if (lock >> pid && pid > 0) kill(pid, SIGKILL);
}

TEST(ServiceParity, EveryKindOfArgumentAnswersAsInTheCallersOwnProcess) {
  TempDir in_process, through_service;
  const std::string socket = through_service.File("sorcomd.socket");
  const ParityRun local = RunParity(in_process, "off");
  const ParityRun forwarded = RunParity(through_service, socket);
  StopService(socket);

  ASSERT_EQ(local.result.status, 0) << local.result.err;
  ASSERT_EQ(forwarded.result.status, 0) << forwarded.result.err;
  // The run did real work: a bank was read, files were written, a sample was loaded.
  EXPECT_NE(local.result.out.find("programs:128\n"), std::string::npos) << local.result.out;
  EXPECT_NE(local.result.out.find("load:0\n"), std::string::npos) << local.result.out;
  EXPECT_FALSE(local.synth_bank.empty());
  EXPECT_FALSE(local.scratch_bank.empty());
  EXPECT_FALSE(local.syx.empty());

  EXPECT_EQ(forwarded.result.out, local.result.out);
  EXPECT_EQ(forwarded.ini, local.ini);
  EXPECT_TRUE(forwarded.synth_bank == local.synth_bank) << "synth bank files differ";
  EXPECT_TRUE(forwarded.scratch_bank == local.scratch_bank) << "scratch bank files differ";
  EXPECT_TRUE(forwarded.syx == local.syx) << "SYX files differ";
}

}  // namespace
