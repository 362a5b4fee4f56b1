#include "link/demo_odds.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/setting_example.h"

namespace kvr {
namespace {

TEST(DemoOdds, UsualOddsAreTheSimulatorsFixedThresholds) {
  const DemoOdds o = defaultDemoOdds();
  struct Case {
    double r;
    int medals;
  };
  // The cumulative thresholds 0.0271…, 0.1017…, 0.1857…, 0.1982…, 0.3371… of 2, 4, 6, 12, 3.
  const Case wins[] = {{0, 2},     {0.0271, 2},  {0.02711, 4}, {0.1017, 4}, {0.1018, 6},
                       {0.1857, 6}, {0.1858, 12}, {0.1982, 12}, {0.1983, 3}, {0.3371, 3},
                       {0.3372, 0}, {0.999, 0}};
  for (const auto& c : wins) EXPECT_EQ(drawSmallWin(o, c.r), c.medals) << c.r;
  EXPECT_EQ(drawRound(o, 0.004347), DemoRound::big);
  EXPECT_EQ(drawRound(o, 0.004348), DemoRound::reg);
  EXPECT_EQ(drawRound(o, 0.006728), DemoRound::reg);
  EXPECT_EQ(drawRound(o, 0.006729), DemoRound::normal);
  EXPECT_FALSE(o.atOnBlankOnly);
  // No setting, or one the table does not have: the usual odds.
  for (int s : {0, 7, -1}) {
    const DemoOdds u = demoOddsAt(exampleSettingTable(), s);
    EXPECT_EQ(u.big, o.big);
    EXPECT_EQ(u.wins.size(), o.wins.size());
    EXPECT_FALSE(u.atOnBlankOnly);
  }
}

TEST(DemoOdds, AtASettingTheTableRowsHoldPerNormalGame) {
  const DemoOdds o = demoOddsAt(exampleSettingTable(), 1);
  // BIG 1/282.5 and REG 1/420.1 per normal game: per round p / (1 + pBig + pReg).
  const double big = 1 / 282.5, reg = 1 / 420.1;
  EXPECT_DOUBLE_EQ(o.big, big / (1 + big + reg));
  EXPECT_DOUBLE_EQ(o.reg, reg / (1 + big + reg));
  // The 6-medal row at 1/10.9 replaces the usual 1/11.9; the other wins keep theirs.
  EXPECT_EQ(drawSmallWin(o, 1 / 36.9 + 1 / 13.4 + 1 / 10.9 - 1e-9), 6);
  EXPECT_EQ(drawSmallWin(o, 1 / 36.9 + 1 / 13.4 + 1 / 10.9 + 1e-9), 12);
  EXPECT_TRUE(o.atOnBlankOnly);
}

// A demo day at setting 6, drawn as the simulator draws its rounds (the AT's extra payouts take
// only games that paid nothing, which no row of the table counts).
TEST(DemoOdds, SeededDemoAtSettingSixLeansOnSixAfterFiftyThousandGames) {
  const SettingTable& t = exampleSettingTable();
  const DemoOdds o = demoOddsAt(t, 6);
  std::mt19937_64 rng(20261231);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  SettingCounts c;
  while (c.games < 50000) {
    switch (drawRound(o, u(rng))) {
      case DemoRound::big:
        c.big++;
        break;
      case DemoRound::reg:
        c.reg++;
        break;
      case DemoRound::normal:
        c.games++;
        c.payouts[static_cast<size_t>(std::min(drawSmallWin(o, u(rng)), 16))]++;
        break;
    }
  }
  const SettingEst e = estimateSetting(t, c);
  EXPECT_GE(e.Post[5], 0.9) << "BIG " << c.big << " REG " << c.reg << " class 6 " << c.payouts[6];
  EXPECT_EQ(e.Best, 5);
}

}  // namespace
}  // namespace kvr
