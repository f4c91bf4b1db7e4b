// The live feed: every page gets every event once, in order; a page that comes back
// gets what it missed; the status pane keeps one line per operation; the end reaches
// every page and no page joins after it.
#include "events.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorcom_panel {
namespace {

std::vector<std::string> Types(const std::vector<EventText>& got) {
  std::vector<std::string> types;
  for (const auto& t : got) types.push_back(nlohmann::json::parse(*t)["type"]);
  return types;
}

TEST(PanelEvents, PagesGetEveryEventAndWhatTheyMissedAfterABreak) {
  EventHub hub;
  std::vector<EventText> first, second, back;
  hub.Publish("status", {{"text", "before any page"}});
  const uint64_t a = hub.Attach([&](const EventText& t) { first.push_back(t); }, 0);
  const uint64_t b = hub.Attach([&](const EventText& t) { second.push_back(t); }, 0);
  EXPECT_EQ(hub.pages(), 2);
  const uint64_t seen = hub.Publish("banks", nlohmann::json::object());
  hub.Detach(b);
  hub.Publish("progress", {{"percent", 50}});
  hub.Publish("banks", nlohmann::json::object());
  hub.Attach([&](const EventText& t) { back.push_back(t); }, seen);
  EXPECT_EQ(Types(first), (std::vector<std::string>{"banks", "progress", "banks"}));
  EXPECT_EQ(Types(second), (std::vector<std::string>{"banks"}));
  EXPECT_EQ(Types(back), (std::vector<std::string>{"progress", "banks"}));
  hub.Detach(a);
  EXPECT_EQ(hub.pages(), 1);
}

TEST(PanelEvents, TheStatusPaneKeepsOneLinePerOperation) {
  EventHub hub;
  const uint64_t op = hub.Publish("op", {{"label", "Loading a.wav as program 5"}});
  for (int p = 0; p <= 100; p += 10) {
    hub.Publish("status", {{"op", op}, {"text", "Loading samples (" + std::to_string(p) + "%)"}});
    hub.Publish("progress", {{"op", op}, {"percent", p}});
  }
  hub.Publish("op_done", {{"op", op}, {"label", "Loading a.wav as program 5"}, {"state", "done"}});
  hub.Publish("status", {{"op", 0}, {"text", "a line of its own"}});
  const nlohmann::json lines = hub.RecentStatus();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["label"], "Loading a.wav as program 5");
  EXPECT_EQ(lines[0]["text"], "Loading samples (100%)");
  EXPECT_EQ(lines[0]["state"], "done");
  EXPECT_EQ(lines[1]["text"], "a line of its own");
}

TEST(PanelEvents, TheEndReachesEveryPageAndNoPageJoinsAfterIt) {
  EventHub hub;
  std::vector<EventText> open, late;
  hub.Attach([&](const EventText& t) { open.push_back(t); }, 0);
  hub.Close();
  EXPECT_EQ(Types(open), std::vector<std::string>{"ended"});
  EXPECT_EQ(open.back(), hub.ended());
  EXPECT_EQ(hub.Attach([&](const EventText& t) { late.push_back(t); }, 0), 0u);
  EXPECT_EQ(Types(late), std::vector<std::string>{"ended"});
  EXPECT_EQ(hub.Publish("banks", nlohmann::json::object()), 0u);
  EXPECT_EQ(hub.pages(), 0);
}

}  // namespace
}  // namespace sorcom_panel
