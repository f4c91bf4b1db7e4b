// The state the pages show is read once for all of them, and never answered from before
// a change a page knows of.
#include "state_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorcom_panel {
namespace {

// A cache whose reads are held until the test ends them.
struct Reads {
  StateCache cache{[this](uint64_t generation) { started.push_back(generation); }};
  std::vector<uint64_t> started;
  std::vector<std::string> answers;
  void Ask() {
    cache.Get([this](StateText t) { answers.push_back(t ? *t : "(nothing)"); });
  }
  void End(const char* text) {
    const uint64_t g = started.back();
    cache.Fill(g, text ? std::make_shared<const std::string>(text) : nullptr);
  }
};

TEST(PanelStateCache, ManyPagesAskingCostOneRead) {
  Reads r;
  for (int i = 0; i < 50; ++i) r.Ask();
  ASSERT_EQ(r.started.size(), 1u);
  EXPECT_TRUE(r.answers.empty());
  r.End("first");
  EXPECT_EQ(r.answers, std::vector<std::string>(50, "first"));
  r.Ask();  // fresh: at once, no read
  EXPECT_EQ(r.started.size(), 1u);
  EXPECT_EQ(r.answers.back(), "first");
  r.cache.Stale();
  r.Ask();
  r.Ask();
  EXPECT_EQ(r.started.size(), 2u);
  r.End("second");
  EXPECT_EQ(r.answers.size(), 53u);
  EXPECT_EQ(r.answers.back(), "second");
}

TEST(PanelStateCache, APageThatAskedAfterAChangeGetsTheReadAfterIt) {
  Reads r;
  r.Ask();  // the read for this one starts
  r.cache.Stale();
  r.Ask();  // asked after the change: the read under way is older
  r.End("before the change");
  EXPECT_EQ(r.answers, std::vector<std::string>{"before the change"});
  ASSERT_EQ(r.started.size(), 2u);
  r.End("after the change");
  EXPECT_EQ(r.answers, (std::vector<std::string>{"before the change", "after the change"}));
  r.Ask();
  EXPECT_EQ(r.answers.back(), "after the change");
  EXPECT_EQ(r.started.size(), 2u);
}

TEST(PanelStateCache, AFailedReadAnswersNothingAndTheEndAnswersEveryone) {
  Reads r;
  r.Ask();
  r.End(nullptr);
  EXPECT_EQ(r.answers, std::vector<std::string>{"(nothing)"});
  r.Ask();  // nothing fresh: a new read
  EXPECT_EQ(r.started.size(), 2u);
  r.cache.Close();
  EXPECT_EQ(r.answers.back(), "(nothing)");
  r.Ask();
  EXPECT_EQ(r.answers.size(), 3u);
  EXPECT_EQ(r.started.size(), 2u);
}

}  // namespace
}  // namespace sorcom_panel
