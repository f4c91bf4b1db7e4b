// Fails every test after which an emulated synth in this process saw a protocol violation
// that the test did not claim (Synth::ClearViolations). Synths made by the fixtures, by
// the library instance behind the exports and by the tests themselves all enter their
// violations in the emulator's process-wide record; this listener empties it at the end
// of each test. Registered before main runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator/violation_record.h"

namespace {

class ViolationListener : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    const std::vector<std::string> violations = sorcom_emu::TakeUnclaimedViolations();
    if (violations.empty()) return;
    std::string text;
    for (const std::string& v : violations) text += "\n  " + v;
    ADD_FAILURE() << "the emulated synth saw protocol violations:" << text;
  }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new ViolationListener);
  return true;
}();

}  // namespace
