// Who gets a connection: strangers share a few places and the one that waited longest
// goes for a newcomer; the page's own connections are never taken for a stranger's.
#include "connection_table.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorcom_panel {
namespace {

struct Fake : Connection {
  explicit Fake(int n) : number(n) {}
  void Shed() override { shed = true; }
  int number;
  bool shed = false;
};

TEST(PanelConnections, StrangersShareTheirPlacesAndThePagesConnectionsStay) {
  const struct {
    const char* what;
    size_t most, strangers;
    std::vector<char> arrivals;  // 's' a stranger, 't' one that shows the token at once
    std::vector<int> shed;       // the numbers shed, in order of arrival
    std::vector<int> refused;
  } cases[] = {
      {"room for everyone", 8, 4, {'s', 's', 't', 't'}, {}, {}},
      {"a fifth stranger takes the oldest one's place", 8, 4, {'s', 's', 's', 's', 's'}, {0}, {}},
      {"strangers go oldest first, the page stays",
       8,
       2,
       {'t', 's', 's', 't', 's', 's'},
       {1, 2},
       {}},
      {"when the whole bound is reached, a stranger makes room",
       4,
       4,
       {'t', 't', 't', 's', 's'},
       {3},
       {}},
      {"the page's connections are never shed: a newcomer is refused",
       3,
       2,
       {'t', 't', 't', 's'},
       {},
       {3}},
  };
  for (const auto& c : cases) {
    ConnectionTable table(c.most, c.strangers);
    std::vector<std::shared_ptr<Fake>> all;
    std::vector<int> refused;
    for (size_t i = 0; i < c.arrivals.size(); ++i) {
      auto f = std::make_shared<Fake>(static_cast<int>(i));
      all.push_back(f);
      if (!table.Admit(f)) {
        refused.push_back(f->number);
        continue;
      }
      if (c.arrivals[i] == 't') table.Trust(f.get());
    }
    std::vector<int> shed;
    for (const auto& f : all) {
      if (f->shed) shed.push_back(f->number);
    }
    EXPECT_EQ(shed, c.shed) << c.what;
    EXPECT_EQ(refused, c.refused) << c.what;
    EXPECT_LE(table.size(), c.most) << c.what;
    EXPECT_LE(table.strangers(), c.strangers) << c.what;
  }
}

TEST(PanelConnections, ALeavingOrUpgradedConnectionFreesItsPlace) {
  ConnectionTable table(2, 2);
  auto a = std::make_shared<Fake>(0), b = std::make_shared<Fake>(1);
  ASSERT_TRUE(table.Admit(a));
  ASSERT_TRUE(table.Admit(b));
  table.Trust(a.get());
  table.Trust(b.get());
  auto live = std::make_shared<Fake>(2);
  table.Replace(a.get(), live);  // a's connection now carries a live page, a stranger so far
  table.Leave(a.get());          // a's own end changes nothing more
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.strangers(), 1u);
  table.Leave(b.get());
  auto c = std::make_shared<Fake>(3);
  EXPECT_TRUE(table.Admit(c));
  EXPECT_FALSE(live->shed);
  EXPECT_EQ(table.All().size(), 2u);
}

}  // namespace
}  // namespace sorcom_panel
