#include <gtest/gtest.h>

#include "engine/machine.h"
#include "engine/testkit.h"

namespace kvr {
namespace {

using testkit::Session;

Settings estimating() {
  Settings set = DefaultSettings();
  set.CTEnable = true;  // window 10, start at +30, end at 0
  return set;
}

TEST(CT, FromTheATSignal) {
  Session s(DefaultSettings(), /*withAT=*/true);
  s.games(7, 3, 0).bet(3);  // the eighth game is open when the signal rises
  s.atSig(true);
  EXPECT_TRUE(s.st().InCT);
  EXPECT_EQ(s.st().CTCount, 1);
  EXPECT_EQ(s.st().CTStartG, 8);
  EXPECT_EQ(s.st().CTPendingG, 8);
  EXPECT_FALSE(s.m().gameOpen);
  EXPECT_EQ(s.st().Points.back().K, 3);
  auto ev = s.takeEvents();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].Kind, "ct");
  EXPECT_EQ(ev[0].Text, "AT 突入");

  s.games(5, 3, 9).bet(3);
  EXPECT_EQ(s.st().Points.back().K, 3);  // games inside the period are drawn as CT points
  s.atSig(false);
  EXPECT_FALSE(s.st().InCT);
  ASSERT_EQ(s.st().History.size(), 1u);
  const Bonus& b = s.st().History[0];
  EXPECT_EQ(b.Type, "CT");
  EXPECT_EQ(b.TypeNo, 1);
  EXPECT_EQ(b.G, 8);
  EXPECT_EQ(b.Gain, 5 * 6 - 3);
  EXPECT_EQ(b.Ren, 0);
  EXPECT_EQ(b.BonusG, 6);
  EXPECT_EQ(b.Start, 0);
  EXPECT_EQ(b.End, s.t());
  EXPECT_TRUE(s.takeEvents().empty());  // no event at the end
  EXPECT_EQ(s.st().GamesSince, 14);     // a CT is not a bonus end
  EXPECT_FALSE(s.st().HadBonus);
}

TEST(CT, ATSignalIgnoredWhenSwitchedOff) {
  Settings set = DefaultSettings();
  set.ATSignal = false;
  Session s(set, true);
  s.atSig(true);
  EXPECT_FALSE(s.st().InCT);
}

TEST(CT, EstimatedFromTheWindow) {
  Settings set = estimating();
  set.CTName = "AT";
  Session s(set);
  s.games(5, 3, 0);         // nets -3
  s.games(10, 3, 6).bet(3); // ten nets +3 close: the window sums to 30
  ASSERT_TRUE(s.st().InCT);
  EXPECT_EQ(s.st().CTStartG, 5);
  EXPECT_EQ(s.st().CTPendingG, 5);
  EXPECT_EQ(s.st().CTStartOut, s.st().Out - 30);
  EXPECT_EQ(s.st().CTStartIn, s.st().In - 3);  // the open game's bet came after the start
  EXPECT_EQ(s.takeEvents().at(0).Text, "AT 突入");
  EXPECT_EQ(s.st().Points.back().K, 0);  // no point of its own; the closing game was drawn before

  s.games(5, 3, 0);  // 5 x +3 and 5 x -3 in the window: 0 ends it
  EXPECT_FALSE(s.st().InCT);
  ASSERT_EQ(s.st().History.size(), 1u);
  EXPECT_EQ(s.st().History[0].Type, "CT");
  EXPECT_EQ(s.st().History[0].Gain, 30 - 3 * 5);
  EXPECT_EQ(s.st().History[0].BonusG, 15);
  EXPECT_TRUE(s.st().CTRecent.empty());
}

TEST(CT, WindowKeepsOnlyItsLastGames) {
  Session s(estimating());
  s.games(25, 3, 6).bet(3);
  EXPECT_EQ(s.st().CTRecent.size(), 10u);
  EXPECT_EQ(s.st().CTCount, 1);
}

TEST(CT, EstimationOffWhenTheSampleCarriesAT) {
  Session s(estimating(), /*withAT=*/true);
  s.games(12, 3, 8).bet(3);
  EXPECT_FALSE(s.st().InCT);
  EXPECT_TRUE(s.st().CTRecent.empty());
}

TEST(CT, BonusStartEndsAnEstimatedPeriodOnly) {
  {
    Session s(estimating());
    s.games(10, 3, 6).bet(3);
    ASSERT_TRUE(s.st().InCT);
    s.big(true);
    EXPECT_FALSE(s.st().InCT);
    ASSERT_EQ(s.st().History.size(), 1u);
    EXPECT_EQ(s.st().History[0].Type, "CT");
    s.games(3, 3, 15).big(false).wait(3000).tick();
    EXPECT_EQ(s.st().History.size(), 2u);
    EXPECT_EQ(s.st().History[1].No, 2);
  }
  {
    Session s(DefaultSettings(), true);
    s.atSig(true).big(true);
    EXPECT_TRUE(s.st().InCT);
    EXPECT_EQ(s.st().Phase, "big");
  }
}

TEST(CT, NoEstimationDuringABonus) {
  Session s(estimating());
  s.big(true).games(12, 3, 15);
  EXPECT_TRUE(s.st().CTRecent.empty());
  EXPECT_FALSE(s.st().InCT);
}

}  // namespace
}  // namespace kvr
