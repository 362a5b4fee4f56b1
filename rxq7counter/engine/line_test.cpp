#include <gtest/gtest.h>

#include "base/jsonio.h"
#include "engine/machine.h"
#include "engine/testkit.h"

namespace kvr {
namespace {

using testkit::cntLine;
using testkit::Session;

// Everything a line may change, as one comparable text.
std::string snapshot(Machine& m) {
  nlohmann::ordered_json j = m.St;
  j["pinSt"] = m.PinSt;
  j["raw"] = {m.Raw.Have, m.Raw.In, m.Raw.Out, m.Raw.RegCnt, m.Raw.BigCnt, m.Raw.RegSt, m.Raw.BigSt,
              m.Raw.HasAT, m.Raw.AtCnt, m.Raw.AtSt, m.Raw.Link, m.Raw.Seq, m.Raw.LastRx};
  j["events"] = m.Events.size();
  j["dirty"] = m.Dirty;
  return jsonio::encode(j);
}

TEST(Line, AcceptsSpacesAndSevenFields) {
  Session s;
  s.line(" \t$CNT,7, 103 ,0,0,0,0,0\r\n");
  EXPECT_EQ(s.st().In, 103);  // baseline was 0
  EXPECT_EQ(s.m().Raw.Seq, 7);
  EXPECT_FALSE(s.m().Raw.HasAT);
  // Unicode white space around the line is trimmed too (U+3000 ideographic space, NBSP).
  s.line("\xE3\x80\x80$CNT,8,104,0,0,0,0,0\xC2\xA0");
  EXPECT_EQ(s.st().In, 104);
}

TEST(Line, MalformedLinesChangeNothing) {
  Session s;
  s.line(cntLine(1, 10, 5, 1, 1, true, true, true, 3, true));  // sets pins and counters
  s.m().Dirty = false;
  const std::string before = snapshot(s.m());
  const char* bad[] = {
      "",
      "$CNT",
      "CNT,1,20,5,1,1,0,0",
      "$cnt,1,20,5,1,1,0,0",
      "$CNT,1,20,5,1,1,0",             // six fields
      "$CNT,1,-20,5,1,1,0,0",          // negative
      "$CNT,1,4294967296,5,1,1,0,0",   // beyond 32 bits
      "$CNT,1,20,5,1,99999999999999999999,0,0",
      "$CNT,1,20,+5,1,1,0,0",
      "$CNT,1,20,5,1,,0,0",            // empty count
      "$CNT,1,20,5x,1,1,0,0",
      "$CNT,1,20,5,1.5,1,0,0",
      "$CNT,1,0x14,5,1,1,0,0",
      "$CNT,1,20 5,5,1,1,0,0",
      "$RAW,1,20,5,1,1,0,0",
      "xx$CNT,1,20,5,1,1,0,0",
  };
  for (const char* line : bad) {
    s.line(line);
    EXPECT_EQ(snapshot(s.m()), before) << line;
  }
}

TEST(Line, UnparsableSequenceAndExtraFieldsAreHarmless) {
  Session s;
  s.line("$CNT,abc,3,0,0,0,0,0,1,0,0,zz,extra");
  EXPECT_EQ(s.m().Raw.Seq, 0);
  EXPECT_EQ(s.st().In, 3);
  EXPECT_TRUE(s.m().Raw.Link);
  EXPECT_TRUE(s.m().Raw.HasAT);
}

TEST(Line, FirstLineAfterLinkStopIsOnlyABaseline) {
  Session s;
  s.bet(3);
  EXPECT_EQ(s.st().In, 3);
  s.m().Raw = Raw{};  // what the connection supervisor does when a link stops
  s.line(cntLine(1, 5000, 4000, 9, 9, false, false));
  EXPECT_EQ(s.st().In, 3);
  EXPECT_EQ(s.st().Out, 0);
  EXPECT_EQ(s.st().BigCount, 0);
  s.line(cntLine(2, 5003, 4000, 9, 9, false, false));
  EXPECT_EQ(s.st().In, 6);
}

TEST(Line, BackwardsCounterOnlyRebaselines) {
  Session s;
  s.line(cntLine(1, 1000, 0, 0, 0, false, false));
  ASSERT_EQ(s.st().In, 1000);
  s.line(cntLine(2, 10, 0, 0, 0, false, false));
  EXPECT_EQ(s.st().In, 1000);
  s.line(cntLine(3, 13, 0, 0, 0, false, false));
  EXPECT_EQ(s.st().In, 1003);
  // Any one counter stepping back is enough, and it swallows the others' steps.
  s.line(cntLine(4, 20, 0, 0, 0, false, false, true, 5, false));
  s.line(cntLine(5, 30, 0, 0, 0, false, false, true, 4, false));
  EXPECT_EQ(s.st().In, 1010);
}

TEST(Line, MissingATFieldsAfterATCountsRebaseline) {
  Session s(DefaultSettings(), /*withAT=*/true);
  s.atSig(true).atSig(false);
  ASSERT_EQ(s.m().Raw.AtCnt, 1u);
  s.line(cntLine(100, 30, 0, 0, 0, false, false));  // no AT fields: AT reads 0, a backwards step
  EXPECT_FALSE(s.m().Raw.HasAT);
  EXPECT_EQ(s.st().In, 0);
  s.line(cntLine(101, 33, 0, 0, 0, false, false));
  EXPECT_EQ(s.st().In, 3);
}

TEST(Line, ATFieldsNeedTenFieldsAndAParsableCount) {
  struct Case {
    const char* line;
    bool hasAT;
    bool pin5;
  };
  for (const Case& c : {Case{"$CNT,1,0,0,0,0,0,0,1", false, false}, Case{"$CNT,1,0,0,0,0,0,0,1,4", false, false},
                        Case{"$CNT,1,0,0,0,0,0,0,1,4,1", true, true}, Case{"$CNT,1,0,0,0,0,0,0,1,x,1", false, false},
                        Case{"$CNT,1,0,0,0,0,0,0,1,4,0", true, false}}) {
    Session s;
    s.line(c.line);
    EXPECT_EQ(s.m().Raw.HasAT, c.hasAT) << c.line;
    EXPECT_EQ(s.m().PinSt[2], c.pin5) << c.line;
  }
}

TEST(Line, PinMapRoutesPinsToRoles) {
  Settings set = DefaultSettings();
  set.PinMap = {4, 3, 5};
  Session s(set, true);
  // Device pin 3 rises: with this map that is the BIG role.
  s.line(cntLine(1, 0, 0, 1, 0, true, false, true, 0, false));
  EXPECT_EQ(s.st().Phase, "big");
  EXPECT_TRUE(s.m().Raw.BigSt);
  EXPECT_FALSE(s.m().Raw.RegSt);
  EXPECT_EQ(s.m().PinSt, (std::array<bool, 3>{true, false, false}));  // pins as reported
}

TEST(Line, RoleOnPinFiveWithoutATFieldsReadsOff) {
  Settings set = DefaultSettings();
  set.PinMap = {5, 4, 3};  // REG from pin 5, AT from pin 3
  Session s(set);
  s.line(cntLine(1, 0, 0, 2, 0, true, false));  // pin 3 on; no AT fields
  EXPECT_EQ(s.m().Raw.RegCnt, 0u);
  EXPECT_FALSE(s.m().Raw.RegSt);
  EXPECT_TRUE(s.m().Raw.HasAT);  // AT on pin 3 is always present
  EXPECT_TRUE(s.m().Raw.AtSt);
  EXPECT_EQ(s.m().Raw.AtCnt, 2u);
  EXPECT_TRUE(s.st().InCT);  // the AT role rose
  EXPECT_EQ(s.st().Phase, "normal");

  Settings unused = DefaultSettings();
  unused.PinMap = {3, 4, 0};
  Session u(unused);
  u.line(cntLine(1, 0, 0, 0, 0, false, false, true, 5, true));
  EXPECT_FALSE(u.m().Raw.HasAT);
  EXPECT_EQ(u.m().Raw.AtCnt, 0u);
  EXPECT_TRUE(u.m().PinSt[2]);
}

TEST(Line, MoreThanSixtyMedalsInOneSampleIsABurst) {
  struct Case {
    uint32_t in, out;
    int64_t games, points;  // games, and points added
  };
  for (const Case& c : {Case{40, 21, 13, 1}, Case{40, 20, 14, 14}}) {
    Session s;
    s.medals(c.in, c.out);
    s.m().closeGame();
    EXPECT_EQ(s.st().Games, c.games) << c.in << "+" << c.out;
    EXPECT_EQ(static_cast<int64_t>(s.st().Points.size()) - 1, c.points) << c.in << "+" << c.out;
    EXPECT_EQ(s.st().In, c.in);
    EXPECT_EQ(s.st().Out, c.out);
  }
}

TEST(Line, HugeStepsDoNotWrapIntoSmallSum) {
  Session s;
  s.line(cntLine(1, 0, 5, 0, 0, false, false));
  // dIn = 2^32-1 and dOut = 2 would wrap to 1 as a 32-bit sum and be counted medal by medal.
  s.line(cntLine(2, 4294967295u, 7, 0, 0, false, false));
  EXPECT_EQ(s.st().In, 4294967295);
  EXPECT_EQ(s.st().Games, 4294967295 / 3);
  EXPECT_EQ(s.st().Points.size(), 2u);
}

TEST(Line, BigCountRiseStartsBigEvenWithStateOff) {
  Session s;
  s.line(cntLine(1, 0, 0, 0, 1, false, false));
  EXPECT_EQ(s.st().Phase, "big");
  EXPECT_EQ(s.st().BigCount, 1);
}

TEST(Line, StoppedMachineOnlyFollowsTheBaseline) {
  Session s(DefaultSettings(), false, /*start=*/false);
  s.bet(30).big(true).big(false);
  EXPECT_EQ(s.st().In, 0);
  EXPECT_EQ(s.st().BigCount, 0);
  EXPECT_TRUE(s.m().PinSt[1] == false);
  EXPECT_EQ(s.m().Raw.In, 30u);
  s.m().Start();
  s.bet(3);
  EXPECT_EQ(s.st().In, 3);
  EXPECT_EQ(s.st().Games, 1);
}

TEST(Line, PayoutsOfASampleComeBeforeItsMedalsIn) {
  Session s;
  s.bet(3).wait(100);
  s.medals(3, 8);  // the 8 belong to the first game, the 3 open the next
  s.m().closeGame();
  EXPECT_EQ(s.st().Payouts[8], 1);
  EXPECT_EQ(s.st().Payouts[0], 1);
}

}  // namespace
}  // namespace kvr
