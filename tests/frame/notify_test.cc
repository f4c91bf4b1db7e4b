// Status, progress and update-RAM notifications to the owner window.
#include "frame/notify.h"

#include <gtest/gtest.h>

#include "resources/strings.h"
#include "support/frame_fixture.h"

namespace sorcom {
namespace {

using testing::FrameFixture;
using testing::RecordingWindow;

// The tests drive the notification functions and read back what a recording window received. SetUp
// makes that window the owner's, since without one nothing goes out. Progress also depends on the
// last percentage kept in the app, which decides whether a new value is sent, so the order of
// calls within a test matters. The halt flag stops the messages but not that bookkeeping.
struct NotifyTest : ::testing::Test {
  FrameFixture f;
  // Built from the fixture's platform, so f has to be declared before it.
  RecordingWindow window{f.platform};
  CSorcomApp& app = *f.app;
  void SetUp() override { app.SetOwner(1, window.handle()); }
  std::vector<int> Percentages() const {
    std::vector<int> out;
    // The percentage is read back as a signed 16-bit value, so that 0xFFFF in the low bits comes
    // out as -1.
    for (const auto& m : window.messages)
      if (m.message == app.m_uProgressMsg) out.push_back(static_cast<int16_t>(m.wparam));
    return out;
  }
};

TEST_F(NotifyTest, ProgressSendsOnlyChangedRoundedPercentages) {
  NotifyProgress(app, 0, 100);  // the -1 at load lets the first 0 go out
  NotifyProgress(app, 0, 100);
  // 1 of 3 is 33.3 and goes out as 33; 2 of 3 is 66.7 and goes out as 67.
  NotifyProgress(app, 1, 3);
  NotifyProgress(app, 2, 3);
  NotifyProgress(app, 3, 3);
  NotifyProgress(app, 3, 3);
  EXPECT_EQ(Percentages(), (std::vector<int>{0, 33, 67, 100}));
}

TEST_F(NotifyTest, ProgressWhileHaltedIsRecordedButNotSent) {
  app.m_bHalt = 1;
  NotifyProgress(app, 50, 100);
  app.m_bHalt = 0;
  // The halted call already recorded 50, so the same percentage counts as unchanged and is not
  // sent even now.
  NotifyProgress(app, 50, 100);
  EXPECT_TRUE(Percentages().empty());
  EXPECT_EQ(app.values.last_progress, 50);
}

TEST_F(NotifyTest, ProgressOfAZeroTotalSendsMinusOne) {
  NotifyProgress(app, 10, 100);
  NotifyProgress(app, 5, 0);
  NotifyProgress(app, 6, 0);  // the same -1 again is not sent
  EXPECT_EQ(Percentages(), (std::vector<int>{10, -1}));
}

TEST_F(NotifyTest, WithoutAnOwnerWindowNothingIsSentOrRecorded) {
  app.SetOwner(1, 0);
  NotifyProgress(app, 40, 100);
  NotifyStatus(app, kTextCheckingRam, nullptr);
  NotifyUpdateRam(app);
  EXPECT_TRUE(window.messages.empty());
  // Still the value from load: without a window the 40 is not recorded, unlike in the halted case.
  EXPECT_EQ(app.values.last_progress, -1);
}

TEST_F(NotifyTest, StatusReplacesEveryPlaceholderWithTheArgument) {
  NotifyStatus(app, kTextResetting, "Sorvello 1");
  NotifyStatus(app, kTextCheckingRam, nullptr);
  app.m_bHalt = 1;
  NotifyStatus(app, kTextCheckingRam, nullptr);
  // Three calls but two messages, as the third was made while halted. The check is fatal because
  // the lines below index the list.
  ASSERT_EQ(window.messages.size(), 2u);
  EXPECT_EQ(window.messages[0].message, app.m_uStatusMsg);
  EXPECT_EQ(window.messages[0].wparam, 0);
  EXPECT_EQ(window.messages[0].text, "Resetting Sorvello 1...");
  EXPECT_EQ(window.messages[1].text, "Checking for available RAM...");
  EXPECT_EQ(FormatText("%1 and %1", "x"), "x and x");
}

TEST_F(NotifyTest, UpdateRamIsSentUnlessHalted) {
  NotifyUpdateRam(app);
  app.m_bHalt = 1;
  NotifyUpdateRam(app);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].message, app.m_uUpdateRamMsg);
}

TEST(AppendPercent, AppendsTheBracketedPercentage) {
  std::string a = "piano.wav";
  AppendPercent(a, 0, 64);
  EXPECT_EQ(a, "piano.wav (0%) ");
  std::string b;
  AppendPercent(b, 100, 64);
  EXPECT_EQ(b, " (100%) ");
  std::string c;
  // With n = 1 the opening " (" becomes a space, "100" becomes "1" and "%) " becomes "%".
  AppendPercent(c, 100, 1);  // each piece cut to n characters
  EXPECT_EQ(c, " 1%");
}

TEST(MulDiv, RoundsToNearestAndFailsOnZero) {
  struct Case {
    int32_t a, b, c, result;
  } cases[] = {{1, 100, 3, 33}, {2, 100, 3, 67},   {1, 100, 2, 50},
               {1, 1, 2, 1},    {-1, 1, 2, -1},    {7, 100, 0, -1},
               {0, 100, 5, 0},  {-2, 100, 3, -67}, {0x7FFFFFFF, 2, 1, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

}  // namespace
}  // namespace sorcom
