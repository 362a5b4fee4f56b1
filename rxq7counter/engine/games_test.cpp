/*
 * Tests how medals in and out become games, payout classes, points and countdowns. Each test
 * scripts bets, payouts and waits through a Session and then reads the machine's state. A game is
 * classified only when it closes, so many scripts end with one more bet or a direct closeGame(),
 * and that trailing game can itself add to class 0 or use up a countdown step.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <string>

#include "base/jsonio.h"
#include "engine/machine.h"
#include "engine/testkit.h"

namespace kvr {
namespace {

using testkit::Session;

int64_t classified(const State& st) { return std::accumulate(st.Payouts.begin(), st.Payouts.end(), int64_t{0}); }

TEST(Games, FixedModeSplitsByBetOnly) {
  Settings set = DefaultSettings();
  set.GameMode = "fixed";
  Session s(set);
  for (int i = 0; i < 7; i++) s.bet(1).wait(5000);  // long pauses do not split in fixed mode
  // Seven medals at three a game: two full games closed as class 0, and a third open with one
  // medal.
  EXPECT_EQ(s.st().Games, 3);
  EXPECT_TRUE(s.m().gameOpen);
  EXPECT_EQ(s.m().gameIn, 1);
  EXPECT_EQ(s.st().Payouts[0], 2);
}

TEST(Games, AutoModeSplitsAtPausesAndPayouts) {
  struct Case {
    const char* name;
    void (*play)(Session&);
    int64_t games;
    int64_t class0, class5;
  };
  // The pause test is strict: 1500 ms stays within a game, 1600 ms splits it. In the payout case
  // the 1200 ms wait outlasts the late-payout window, so the next bet closes the paid game instead
  // of parking it.
  const Case cases[] = {
      {"pause over gap", [](Session& s) { s.bet(1).wait(1600).bet(1); }, 2, 1, 0},
      {"pause within gap", [](Session& s) { s.bet(1).wait(1500).bet(1); }, 1, 0, 0},
      {"payout between", [](Session& s) { s.bet(1).wait(100).pay(5).wait(1200).bet(1); }, 2, 0, 1},
      {"three a game", [](Session& s) { s.bet(1).wait(100).bet(1).wait(100).bet(1).wait(100).bet(1); }, 2, 1, 0},
  };
  for (const Case& c : cases) {
    Session s;
    c.play(s);
    EXPECT_EQ(s.st().Games, c.games) << c.name;
    EXPECT_EQ(s.st().GamesSince, c.games) << c.name;
    EXPECT_EQ(s.st().Payouts[0], c.class0) << c.name;
    EXPECT_EQ(s.st().Payouts[5], c.class5) << c.name;
  }
}

TEST(Games, LatePayoutWithinASecondStaysWithItsGame) {
  struct Case {
    int64_t lateAt;  // ms after the last payout medal
    int64_t firstClass, secondClass;
  };
  // At T+700 the 4 medals are inside the one-second window and join the parked game, 8 + 4 = 12.
  // At T+1000 the window has just closed, so they go to the second game.
  for (const Case& c : {Case{700, 12, 0}, Case{1000, 8, 4}}) {
    Session s;
    s.bet(3).wait(200).pay(8);  // last payout at T
    s.wait(400).bet(3);         // T+400: the next bet
    s.wait(c.lateAt - 400).pay(4);
    s.wait(2000).bet(3);
    s.m().closeGame();
    EXPECT_EQ(s.st().Payouts[static_cast<size_t>(c.firstClass)], 1) << c.lateAt;
    // When the second game paid nothing, it and the third game both land in class 0, hence 2.
    EXPECT_EQ(s.st().Payouts[static_cast<size_t>(c.secondClass)], c.secondClass == 0 ? 2 : 1) << c.lateAt;
    EXPECT_EQ(s.st().Games, 3);
    // The first game's point has the right payout and game number.
    EXPECT_EQ(s.st().Points[1].P, c.firstClass);
    EXPECT_EQ(s.st().Points[1].G, 1);
  }
}

TEST(Games, TickClosesTheWaitingGameAfterASecond) {
  Session s;
  s.bet(3).wait(100).pay(2).wait(300).bet(3);  // the paid game waits for late medals
  ASSERT_TRUE(s.m().prevOpen);
  // The bet came 300 ms after the payout, so this tick falls at 999 ms and the next at exactly
  // 1000, where the game is released.
  s.wait(699).tick();
  EXPECT_TRUE(s.m().prevOpen);
  s.m().Dirty = false;
  s.wait(1).tick();
  EXPECT_FALSE(s.m().prevOpen);
  EXPECT_TRUE(s.m().Dirty);
  EXPECT_EQ(s.st().Payouts[2], 1);
}

TEST(Games, BigPayoutIsClassSixteenWithItsRealPayout) {
  Session s;
  // The extra bet's first medal closes the paid game before being counted itself, so D is 20 - 3 =
  // 17.
  s.game(3, 20).bet(3);
  EXPECT_EQ(s.st().Payouts[16], 1);
  EXPECT_EQ(s.st().Points.back().P, 20);
  EXPECT_EQ(s.st().Points.back().D, 17);
  EXPECT_EQ(s.st().Points.back().K, 0);
  EXPECT_EQ(s.st().NormalOut, 20);
}

TEST(Games, OccurrenceCountdownEmitsAndReloads) {
  Settings set = DefaultSettings();
  set.Countdown[2] = 3;
  set.Countdown[0] = 2;  // class 0 never counts down
  Session s(set);
  ASSERT_EQ(s.st().CountdownLeft[2], 3);
  // Two hits take the count from 3 to 1, the blank games leave it alone, and the third hit brings
  // it to 0, which emits and reloads 3.
  s.games(2, 3, 2).games(3, 3, 0).game(3, 2).bet(3);
  auto ev = s.takeEvents();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].Kind, "countdown");
  EXPECT_EQ(ev[0].Text, "2枚払出 カウントダウン終了");
  EXPECT_EQ(ev[0].P, 2);
  EXPECT_EQ(s.st().CountdownLeft[2], 3);
  EXPECT_EQ(s.st().CountdownLeft[0], 2);
  s.game(3, 2).bet(3);
  EXPECT_EQ(s.st().CountdownLeft[2], 2);
}

TEST(Games, CountdownSettingChangeDoesNotReload) {
  // The count left stays as it was (0): it runs out at the next occurrence, which then loads the
  // new start value.
  Session s;
  s.m().Set.Countdown[3] = 5;
  EXPECT_EQ(s.st().CountdownLeft[3], 0);
  s.game(3, 3).bet(3);
  EXPECT_EQ(s.takeEvents().size(), 1u);
  EXPECT_EQ(s.st().CountdownLeft[3], 5);
}

Settings gcdSettings(bool restart) {
  Settings set = DefaultSettings();
  set.GcdEnable = true;
  set.GcdGames = 5;
  set.GcdStart[6] = true;
  set.GcdLamp[6] = true;  // the start wins over the lamp
  set.GcdLamp[4] = true;
  set.GcdRestart = restart;
  return set;
}

TEST(Games, GameCountdownRestartsOnlyWhenAllowed) {
  for (bool restart : {false, true}) {
    Session s(gcdSettings(restart));
    s.game(3, 6).games(2, 3, 0).game(3, 6).bet(3);  // trigger, 2 games, second trigger
    s.m().closeGame();
    // The first trigger loads 5 and two games leave 3; closing the second trigger game makes it 2.
    // With restart it is loaded to 5 again and the final game leaves 4; without, the final game
    // leaves 1.
    EXPECT_EQ(s.st().GcdLeft, restart ? 4 : 1) << restart;
    EXPECT_EQ(s.st().GcdTrig, 6);
    EXPECT_EQ(s.st().GcdLampLeft, 0);
  }
}

TEST(Games, GameCountdownNameKeptThroughSaveAndLoadEmptyShowsTheDefault) {
  const struct {
    std::string Name, Ended;
  } cases[] = {{"", "32G カウントダウン終了"}, {"天国", "天国 カウントダウン終了"}};
  for (const auto& c : cases) {
    Settings saved = gcdSettings(true);
    saved.GcdName = c.Name;
    Settings loaded = DefaultSettings();  // loading starts from the defaults, whose name is filled
    ASSERT_EQ(jsonio::decodeText(jsonio::encode(nlohmann::ordered_json(saved)), loaded), "");
    normalize(loaded);
    EXPECT_EQ(loaded.GcdName, c.Name);
    // Comparing the encoded text checks the whole settings object, not just the name.
    EXPECT_EQ(jsonio::encode(nlohmann::ordered_json(loaded)), jsonio::encode(nlohmann::ordered_json(saved)));

    Session s(loaded);
    s.game(3, 6).games(4, 3, 0).bet(3);
    s.m().closeGame();
    auto ev = s.takeEvents();
    ASSERT_EQ(ev.size(), 1u) << c.Name;
    EXPECT_EQ(ev[0].Text, c.Ended);
  }
}

TEST(Games, GameCountdownEndsAfterItsGamesAndLampRestarts) {
  Session s(gcdSettings(true));
  s.game(3, 6);
  s.games(4, 3, 0).bet(3);  // the trigger closes, then 4 games
  s.m().closeGame();
  // trigger game closed (GcdLeft 5), four plain games closed, and the open one closed: 0.
  auto ev = s.takeEvents();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].Text, "32G カウントダウン終了");
  EXPECT_EQ(ev[0].P, 0);
  EXPECT_EQ(s.st().GcdLeft, 0);

  s.game(3, 4).game(3, 0).game(3, 4).bet(3);
  s.m().closeGame();
  EXPECT_EQ(s.st().GcdLampLeft, 4);  // restarted by the second class-4 game, then one game
  EXPECT_EQ(s.st().GcdTrig, 4);
  EXPECT_EQ(s.st().GcdLeft, 0);
}

TEST(Games, GameCountdownOffDoesNothing) {
  Settings set = gcdSettings(true);
  set.GcdEnable = false;
  Session s(set);
  s.game(3, 6).bet(3);
  EXPECT_EQ(s.st().GcdLeft, 0);
  EXPECT_EQ(s.st().GcdTrig, 0);
}

TEST(Games, BurstCountsGamesWithoutClassifying) {
  Session s;
  s.game(3, 0);
  s.medals(90, 30);  // closes the open game first
  // 90 medals at 3 a game add 30 to the one game already played. The three points are the initial
  // one, the closed game's and the burst's; D is 30 out minus 93 in.
  EXPECT_EQ(s.st().Games, 31);
  EXPECT_EQ(s.st().GamesSince, 31);
  EXPECT_EQ(classified(s.st()), 1);
  EXPECT_EQ(s.st().Points.back().P, -1);
  EXPECT_EQ(s.st().Points.back().G, 31);
  EXPECT_EQ(s.st().Points.back().D, -63);
  EXPECT_EQ(s.st().Points.size(), 3u);
  EXPECT_EQ(s.st().NormalIn, 93);
  EXPECT_FALSE(s.m().gameOpen);
}

TEST(Games, BonusGamesAreCountedButNotClassified) {
  Session s;
  s.big(true);
  // Games opened in a bonus phase raise BonusG, and closeWith drops them before any class, point
  // or countdown. Their medals reach the overall totals but not the normal ones.
  s.games(5, 3, 15);
  EXPECT_EQ(s.st().Games, 0);
  EXPECT_EQ(s.st().BonusG, 5);
  EXPECT_EQ(classified(s.st()), 0);
  EXPECT_EQ(s.st().NormalIn, 0);
  EXPECT_EQ(s.st().In, 15);
}

TEST(Games, PayoutWithoutOpenGameOnlyRaisesTotals) {
  Session s;
  s.pay(5);
  EXPECT_EQ(s.st().Out, 5);
  EXPECT_EQ(s.st().NormalOut, 5);
  // The 5 medals are not credited to the later game: it closes with no payout, as class 0, and the
  // last bet's game stays open.
  s.wait(2000).bet(3).wait(2000).bet(3);
  EXPECT_EQ(s.st().Payouts[0], 1);
}

}  // namespace
}  // namespace kvr
