// The sorcom tool run as a process against the embedded emulated synth, each run with a
// settings directory, library directory and state directory of its own: the fixture of the
// tool's suites.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace sorcom::testing {

class SorcomTool : public ::testing::Test {
 protected:
  ProcessPlan Plan(std::vector<std::string> args, std::string input = "") const {
    ProcessPlan plan;
    plan.argv = {SORCOM_TOOL_PATH};
    plan.argv.insert(plan.argv.end(), args.begin(), args.end());
    plan.env = {{"SORCOM_WINDIR", dir_.path()},
                {"SORCOM_MODULE_DIR", dir_.path()},
                {"XDG_STATE_HOME", dir_.File("state")},
                {"HOME", dir_.path()},
                {"TERM", "xterm"},
                {"COLUMNS", "100"}};
    plan.input = std::move(input);
    return plan;
  }
  ProcessResult Run(std::vector<std::string> args, std::string input = "") const {
    return RunProcess(Plan(std::move(args), std::move(input)));
  }
  // A terminal shows "\r\n" for every newline.
  static std::string Lines(std::string s) {
    std::string out;
    for (char c : s) {
      if (c != '\r') out += c;
    }
    return out;
  }

  // The example WAV file copied into the test's directory under `name`.
  std::string CopyWav(const std::string& name) const {
    const std::string wav = std::string(SORCOM_TEST_SOURCE_DIR) + "/../examples/pluck-a4.wav";
    std::ifstream in(wav, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    dir_.Write(name, bytes.str());
    return dir_.File(name);
  }
  static std::vector<std::string> SplitLines(const std::string& s) {
    std::vector<std::string> lines;
    std::stringstream in(s);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  TempDir dir_;
};

}  // namespace sorcom::testing
