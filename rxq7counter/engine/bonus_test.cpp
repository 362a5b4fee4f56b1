#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/machine.h"
#include "engine/testkit.h"

namespace kvr {
namespace {

using testkit::Session;

// A whole bonus of the given type: signal on, bonus games, signal off, tail elapsed.
void playBonus(Session& s, bool big, int games, uint32_t bet, uint32_t pay) {
  big ? s.big(true) : s.reg(true);  // a pending REG starts with the first medal
  s.games(games, bet, pay);
  big ? s.big(false) : s.reg(false);
  s.wait(s.m().Set.TailMs + 1).tick();
}

TEST(Bonus, PayoutOfTheRisingGameMovesIntoTheBig) {
  Session s;
  s.bet(3).wait(100).pay(15).wait(100).big(true);
  EXPECT_EQ(s.st().Phase, "big");
  EXPECT_EQ(s.st().NormalOut, 0);
  EXPECT_EQ(s.st().Out, 15);
  EXPECT_EQ(s.st().BonusOut, 0);  // Out less the 15 moved in
  EXPECT_EQ(s.st().BonusIn, 3);
  EXPECT_EQ(s.st().Payouts[0], 1);  // the game is classified without its payout
  EXPECT_EQ(s.st().Points.back().K, 1);
  EXPECT_EQ(s.st().Points.back().D, 12);
  auto ev = s.takeEvents();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].Kind, "big");
  EXPECT_EQ(ev[0].Text, "BIG BONUS");
  EXPECT_EQ(s.st().BonusStart, s.t());
  // The gain of the bonus includes those 15 medals.
  s.big(false).wait(3000).tick();
  EXPECT_EQ(s.st().History.at(0).Gain, 15);
}

TEST(Bonus, EndsAtTheNextMedalOrAfterTheTail) {
  {
    Session s;
    s.game(3, 0).big(true).games(3, 3, 15).big(false);
    EXPECT_TRUE(s.m().ending);
    s.wait(1000).tick();
    EXPECT_EQ(s.st().Phase, "big");
    const int64_t medalAt = s.t();
    s.bet(1);  // ends the BIG, then opens a normal game
    EXPECT_EQ(s.st().Phase, "normal");
    ASSERT_EQ(s.st().History.size(), 1u);
    EXPECT_EQ(s.st().History[0].End, medalAt);
    EXPECT_EQ(s.st().Games, 2);
    EXPECT_EQ(s.st().GamesSince, 1);
    EXPECT_EQ(s.st().NormalIn, 4);
  }
  {
    Session s;
    s.big(true).games(2, 3, 15).big(false);
    s.wait(2500).tick();
    EXPECT_EQ(s.st().Phase, "big");
    s.wait(1).tick();
    EXPECT_EQ(s.st().Phase, "normal");
    EXPECT_TRUE(s.m().Dirty);
  }
}

TEST(Bonus, SignalBackDuringTheTailContinuesTheBonus) {
  Session s;
  s.big(true).games(2, 3, 15).big(false).wait(500).big(true);
  EXPECT_FALSE(s.m().ending);
  s.wait(5000).tick();
  EXPECT_EQ(s.st().Phase, "big");
  EXPECT_EQ(s.st().BigCount, 1);
}

TEST(Bonus, GainModes) {
  struct Case {
    const char* mode;
    int64_t gain;
  };
  for (const Case& c : {Case{"net", 240}, Case{"out", 300}}) {
    Settings set = DefaultSettings();
    set.GainMode = c.mode;
    Session s(set);
    s.games(10, 3, 0);
    playBonus(s, true, 20, 3, 15);  // 60 in, 300 out
    ASSERT_EQ(s.st().History.size(), 1u) << c.mode;
    const Bonus& b = s.st().History[0];
    EXPECT_EQ(b.Gain, c.gain) << c.mode;
    EXPECT_EQ(s.st().MaxGain, c.gain);
    EXPECT_EQ(b.Type, "BIG");
    EXPECT_EQ(b.No, 1);
    EXPECT_EQ(b.TypeNo, 1);
    EXPECT_EQ(b.G, 10);
    EXPECT_EQ(b.BonusG, 20);
    EXPECT_EQ(b.Ren, 1);
    EXPECT_GT(b.End, b.Start);
    auto ev = s.takeEvents();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[1].Kind, "bonusEnd");
    EXPECT_EQ(ev[1].Text, "BIG 終了 獲得" + std::to_string(c.gain) + "枚");
  }
}

TEST(Bonus, ChainsWithinRenGames) {
  struct Case {
    uint32_t burst;  // medals in between the bonuses: burst / 3 games
    int64_t chain;
  };
  for (const Case& c : {Case{300, 2}, Case{303, 1}}) {
    Session s;
    playBonus(s, true, 5, 3, 15);
    s.medals(c.burst, 0);
    ASSERT_EQ(s.st().GamesSince, c.burst / 3);
    playBonus(s, false, 3, 3, 10);
    ASSERT_EQ(s.st().History.size(), 2u);
    EXPECT_EQ(s.st().History[1].Type, "REG");
    EXPECT_EQ(s.st().History[1].Ren, c.chain) << c.burst;
    EXPECT_EQ(s.st().History[1].G, c.burst / 3);
    EXPECT_EQ(s.st().Chain, c.chain);
    EXPECT_EQ(s.st().MaxChain, c.chain);
    EXPECT_EQ(s.st().LastBonusEndGames, c.burst / 3);
    EXPECT_EQ(s.st().GamesSince, 0);
    EXPECT_TRUE(s.st().HadBonus);
  }
}

TEST(Bonus, RegDuringBigIsTheJacGameWhenIgnored) {
  Session s;
  s.big(true).game(3, 15);
  s.reg(true).games(3, 3, 15).reg(false).game(3, 15);
  EXPECT_EQ(s.st().Phase, "big");
  EXPECT_EQ(s.st().RegCount, 0);
  // A REG edge while the BIG signal dropped but the bonus still runs keeps the BIG open.
  s.big(false);
  EXPECT_TRUE(s.m().ending);
  s.reg(true);
  EXPECT_FALSE(s.m().ending);
  s.wait(5000).tick();
  EXPECT_EQ(s.st().Phase, "big");
  EXPECT_EQ(s.st().RegCount, 0);
  s.reg(false).wait(3000).tick();
  EXPECT_EQ(s.st().Phase, "normal");
  EXPECT_EQ(s.st().History.size(), 1u);
}

TEST(Bonus, RegDuringBigEndsItWhenNotIgnored) {
  Settings set = DefaultSettings();
  set.IgnoreRegInBig = false;
  Session s(set);
  s.big(true).games(2, 3, 15);
  s.reg(true);
  EXPECT_EQ(s.st().Phase, "big");  // the REG is pending
  s.bet(3);
  EXPECT_EQ(s.st().Phase, "reg");
  ASSERT_EQ(s.st().History.size(), 1u);
  EXPECT_EQ(s.st().History[0].Type, "BIG");
  EXPECT_EQ(s.st().RegCount, 1);
  EXPECT_EQ(s.st().Chain, 2);
  EXPECT_EQ(s.st().BonusG, 1);  // the medals of that sample went to the REG
}

TEST(Bonus, JacRegAfterBigEndReopensTheBig) {
  Session s;
  s.games(4, 3, 0);
  s.big(true).games(10, 3, 15).big(false).wait(3000).tick();
  ASSERT_EQ(s.st().History.size(), 1u);
  const int64_t outAtEnd = s.st().Out;
  s.takeEvents();
  s.bet(3).wait(100).pay(15).wait(100).reg(true);  // the JAC game raises REG one game later
  EXPECT_EQ(s.st().Phase, "big");
  EXPECT_TRUE(s.st().History.empty());
  EXPECT_EQ(s.st().Games, 4);
  EXPECT_EQ(s.st().BonusG, 11);
  EXPECT_EQ(s.st().Out, outAtEnd + 15);
  EXPECT_EQ(s.st().NormalIn, 12);
  EXPECT_EQ(s.st().BigCount, 1);
  EXPECT_EQ(s.st().RegCount, 0);
  EXPECT_FALSE(s.m().gameNormal);
  auto ev = s.takeEvents();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].Kind, "info");
  EXPECT_EQ(ev[0].Text, "BIG 中の JAC として BIG を続けます");
  // The JAC games go on in the BIG; it then ends for good, once, with all its medals.
  s.games(2, 3, 15).reg(false).wait(3000).tick();
  ASSERT_EQ(s.st().History.size(), 1u);
  EXPECT_EQ(s.st().History[0].Gain, 13 * 15 - 13 * 3);
}

TEST(Bonus, JacReopenRefusedAfterTwoGamesOrWithoutIgnore) {
  {
    Session s;
    s.big(true).games(3, 3, 15).big(false).wait(3000).tick();
    s.games(2, 3, 0).bet(3);  // two normal games counted since the end
    s.reg(true).wait(400).tick();
    EXPECT_EQ(s.st().Phase, "reg");
    EXPECT_EQ(s.st().History.size(), 1u);
  }
  {
    Settings set = DefaultSettings();
    set.IgnoreRegInBig = false;
    Session s(set);
    s.big(true).games(3, 3, 15).big(false).wait(3000).tick();
    s.reg(true).wait(400).tick();
    EXPECT_EQ(s.st().Phase, "reg");
    EXPECT_EQ(s.st().RegCount, 1);
  }
}

TEST(Bonus, BigEdgeWinsOverAPendingReg) {
  Session s;
  s.reg(true).wait(100).big(true);
  EXPECT_EQ(s.st().Phase, "big");
  s.wait(1000).tick();
  EXPECT_EQ(s.st().RegCount, 0);
  EXPECT_FALSE(s.m().regPend);
}

TEST(Bonus, PendingRegStartsAfterItsTimeWithItsEdgeTime) {
  Session s;
  s.reg(true);
  const int64_t edge = s.t();
  s.wait(299).tick();
  EXPECT_EQ(s.st().Phase, "normal");
  s.wait(1).tick();
  EXPECT_EQ(s.st().Phase, "reg");
  EXPECT_EQ(s.st().BonusStart, edge);
  EXPECT_EQ(s.takeEvents().at(0).Text, "REG BONUS");
}

TEST(Bonus, PendingRegCommitsOnMedalsOrSignalOff) {
  struct Case {
    const char* name;
    void (*next)(Session&);
    int64_t bonusG;
    bool ending;
  };
  const Case cases[] = {
      {"medal in", [](Session& s) { s.bet(1); }, 1, false},
      {"medal out", [](Session& s) { s.pay(2); }, 0, false},
      {"signal off", [](Session& s) { s.reg(false); }, 0, true},
      {"quiet line", [](Session& s) { s.send(); }, 0, false},
  };
  for (const Case& c : cases) {
    Session s;
    s.reg(true).wait(50);
    c.next(s);
    const bool quiet = std::string(c.name) == "quiet line";
    EXPECT_EQ(s.st().Phase, quiet ? "normal" : "reg") << c.name;
    EXPECT_EQ(s.st().BonusG, c.bonusG) << c.name;
    EXPECT_EQ(s.m().ending, c.ending) << c.name;
    if (!quiet) {
      EXPECT_EQ(s.st().BonusStart, s.t() - 50) << c.name;
    }
  }
}

TEST(Bonus, SwitchFromRegToBig) {
  Session s;
  s.reg(true).bet(3).wait(100).pay(10);
  ASSERT_EQ(s.st().Phase, "reg");
  s.wait(100).big(true);
  EXPECT_EQ(s.st().Phase, "big");
  ASSERT_EQ(s.st().History.size(), 1u);
  EXPECT_EQ(s.st().History[0].Type, "REG");
  EXPECT_EQ(s.st().History[0].Gain, 7);
  EXPECT_EQ(s.st().Chain, 2);
  EXPECT_EQ(s.st().BonusOut, s.st().Out);
}

TEST(Bonus, GraphShowsStartPointAndOneMovingPoint) {
  Session s;
  s.game(3, 0);
  s.big(true).games(5, 3, 15);
  const auto& pts = s.st().Points;
  ASSERT_EQ(pts.size(), 4u);  // origin, normal game, bonus start, moving point
  EXPECT_EQ(pts[2].K, 1);
  EXPECT_EQ(pts[2].D, -3);
  EXPECT_EQ(pts[3].K, 1);
  EXPECT_EQ(pts[3].D, s.m().diff());
  EXPECT_EQ(pts[3].P, -1);
  s.big(false).wait(3000).tick();
  EXPECT_EQ(pts.size(), 5u);  // plus the end point
  EXPECT_EQ(pts.back().D, s.m().diff());
}

TEST(Bonus, BonusStartClearsGameCountdown) {
  Settings set = DefaultSettings();
  set.GcdEnable = true;
  set.GcdStart[6] = true;
  Session s(set);
  s.game(3, 6).bet(3);
  ASSERT_EQ(s.st().GcdLeft, 32);
  s.big(true);
  EXPECT_EQ(s.st().GcdLeft, 0);
}

TEST(Bonus, StopEndsAPendingEndButKeepsARunningBonus) {
  {
    Session s;
    s.big(true).games(2, 3, 15);
    s.m().Stop();
    EXPECT_EQ(s.st().Phase, "big");
    EXPECT_FALSE(s.st().Running);
  }
  {
    Session s;
    s.big(true).games(2, 3, 15).big(false);
    s.m().Stop();
    EXPECT_EQ(s.st().Phase, "normal");
    EXPECT_EQ(s.st().History.size(), 1u);
  }
}

// A second bonus after a first one and some normal games ends as the first did: at the first
// medal inserted after its signal dropped, whatever the first left behind (its kept state for a
// JAC, the chain, a CT/AT period, a signal that flickered during a tail).
TEST(Bonus, SecondBonusEndsAtTheFirstMedalAfterItsSignalDrops) {
  struct Row {
    const char* name;
    bool firstBig, secondBig;
    bool flicker;   // the second bonus's signal drops and rises again within the tail
    bool ct;        // CT/AT periods estimated from the nets, one running before the second bonus
    bool at;        // the AT signal on through the normal games and the second bonus
    std::vector<std::string> types;  // the history at the end
  };
  const Row rows[] = {
      {"BIG then BIG", true, true, false, false, false, {"BIG", "BIG"}},
      {"BIG then REG", true, false, false, false, false, {"BIG", "REG"}},
      {"REG then BIG", false, true, false, false, false, {"REG", "BIG"}},
      {"REG then REG", false, false, false, false, false, {"REG", "REG"}},
      {"second BIG flickers", true, true, true, false, false, {"BIG", "BIG"}},
      {"second REG flickers", true, false, true, false, false, {"BIG", "REG"}},
      {"CT running into the second BIG", true, true, false, true, false, {"BIG", "CT", "BIG"}},
      {"AT on through the second BIG", true, true, false, false, true, {"BIG", "BIG"}},
  };
  for (const Row& r : rows) {
    Settings set = DefaultSettings();
    set.CTEnable = r.ct;
    Session s(set, r.at);
    s.games(3, 3, 0);
    playBonus(s, r.firstBig, 4, 3, 15);
    if (r.at) s.atSig(true);
    s.games(12, 3, r.ct ? 15 : 0);  // with CT estimating: nets of +12 a game start a period
    ASSERT_EQ(s.st().Phase, "normal") << r.name;
    ASSERT_EQ(s.st().InCT, r.ct || r.at) << r.name;
    auto signal = [&](bool on) { r.secondBig ? s.big(on) : s.reg(on); };
    signal(true);
    s.games(3, 3, 15);
    if (r.flicker) {
      signal(false);
      s.wait(500);
      signal(true);
      s.games(1, 3, 15);
    }
    signal(false);
    s.wait(1000).tick();
    EXPECT_EQ(s.st().Phase, r.secondBig ? "big" : "reg") << r.name << ": the tail has not elapsed";
    s.bet(3);
    EXPECT_EQ(s.st().Phase, "normal") << r.name;
    std::vector<std::string> types;
    for (const Bonus& b : s.st().History) types.push_back(b.Type);
    EXPECT_EQ(types, r.types) << r.name;
    EXPECT_EQ(s.st().BigCount + s.st().RegCount, 2) << r.name;
    EXPECT_EQ(s.st().History.back().Ren, 2) << r.name << ": 12 games apart, one chain";
    EXPECT_EQ(s.st().History.back().BonusG, r.flicker ? 4 : 3) << r.name;
  }
}

// A medal inserted in the same sample in which the bonus signal drops is counted in the bonus
// (payouts, then inserted medals, then the signal's end): the bonus ends at the next inserted
// medal, or once the tail has elapsed.
TEST(Bonus, MedalInTheSampleOfTheDropStaysInTheBonus) {
  for (bool nextMedal : {true, false}) {
    Session s;
    playBonus(s, true, 4, 3, 15);
    s.games(5, 3, 0);
    s.big(true).games(3, 3, 15);
    s.dev().setBig(false);
    s.bet(3);  // one line: the signal off and three medals in
    EXPECT_EQ(s.st().Phase, "big");
    EXPECT_EQ(s.st().BonusG, 4);
    EXPECT_TRUE(s.m().ending);
    if (nextMedal) {
      s.wait(100).bet(3);
    } else {
      s.wait(s.m().Set.TailMs + 1).tick();
    }
    EXPECT_EQ(s.st().Phase, "normal") << nextMedal;
    ASSERT_EQ(s.st().History.size(), 2u);
    EXPECT_EQ(s.st().History[1].BonusG, 4) << nextMedal;
  }
}

}  // namespace
}  // namespace kvr
