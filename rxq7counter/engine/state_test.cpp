/*
 * Checks the JSON form of the state, what Machine::Reset puts into it, and that a clone is
 * independent. Several tests compare complete encoded strings, so a change in key order, number
 * format or omitted keys shows up at once. The machine tests run on a fixed clock, which makes the
 * time stamps predictable.
 */
#include "engine/state.h"

#include <gtest/gtest.h>

#include "base/jsonio.h"
#include "engine/machine.h"

namespace kvr {
namespace {

// The encoded form of an all-zero payout array. The 17 is written out, so a change of kClasses
// makes the exact text comparison fail.
std::string zeros17() {
  std::string s = "[";
  for (int i = 0; i < 17; i++) s += i ? ",0" : "0";
  return s + "]";
}

Machine freshMachine(int64_t at) {
  Machine m;
  // Captured by value, because the machine and its clock outlive this call. The clock and the
  // settings go in before Reset, which takes the start time from one and the countdowns from the
  // other.
  m.now = [at] { return at; };
  m.Set = DefaultSettings();
  m.Reset();
  return m;
}

TEST(State, FreshResetSerialisesExactly) {
  Machine m = freshMachine(1700000000123);
  const std::string z = zeros17();
  // cycleCarry, carryNoCycle, carryTenjo, runStartedAt and session are absent, being empty on a
  // fresh machine. The graph already holds one point at the origin, with p at -1 because no game
  // was played.
  const std::string want =
      R"({"running":false,"in":0,"out":0,"normalIn":0,"normalOut":0,"games":0,"gamesSince":0,)"
      R"("bigCount":0,"regCount":0,"ctCount":0,"chain":0,"maxChain":0,"maxGain":0,"payouts":)" + z +
      R"(,"countdownLeft":)" + z +
      R"(,"history":[],"points":[{"g":0,"d":0,"k":0,"p":-1}],"startedAt":1700000000123,)"
      R"("phase":"normal","inCT":false,"bonusIn":0,"bonusOut":0,"bonusG":0,"bonusStart":0,)"
      R"("pendingG":0,"pendingRen":0,"hadBonus":false,"ctStartIn":0,"ctStartOut":0,"ctStartG":0,)"
      R"("ctPendingG":0,"ctRecent":[],"lastBonusEndGames":0,"gcdLeft":0,"gcdLampLeft":0,"gcdTrig":0})";
  EXPECT_EQ(jsonio::encode(nlohmann::ordered_json(m.St)), want);
  // Reset raises Epoch by one; the second reset in the next test brings it to 2.
  EXPECT_EQ(m.Epoch, 1);
  EXPECT_TRUE(m.Dirty);
}

TEST(State, ResetKeepsRunningAndLoadsCountdowns) {
  Machine m = freshMachine(5000);
  m.Set.Countdown[2] = 3;
  // A negative countdown is included to show that Reset copies the setting as it stands.
  m.Set.Countdown[9] = -1;
  m.St.Running = true;
  m.St.Games = 40;
  m.Reset();
  EXPECT_TRUE(m.St.Running);
  // The machine is still running, so its new run starts at the time of the reset.
  EXPECT_EQ(m.St.RunStartedAt, 5000);
  EXPECT_EQ(m.St.Games, 0);
  EXPECT_EQ(m.St.CountdownLeft, m.Set.Countdown);
  nlohmann::ordered_json j = m.St;
  EXPECT_EQ(j["runStartedAt"], 5000);
  EXPECT_EQ(m.Epoch, 2);
}

TEST(State, OmittedWhenEmptyKeysAppearWhenSet) {
  State s;
  s.CycleCarry.push_back(CarryEnt{"CARRY", 12});
  s.CarryNoCycle = true;
  s.CarryTenjo = true;
  s.RunStartedAt = 9;
  nlohmann::ordered_json j = s;
  EXPECT_EQ(jsonio::encode(j["cycleCarry"]), R"([{"type":"CARRY","g":12}])");
  EXPECT_EQ(j["carryNoCycle"], true);
  EXPECT_EQ(j["carryTenjo"], true);
  EXPECT_EQ(j["runStartedAt"], 9);
  // They keep their place in the key order.
  std::vector<std::string> keys;
  // Iteration follows insertion order in ordered_json, so the index in keys is the place in the
  // written text.
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  auto pos = [&](const char* k) { return std::find(keys.begin(), keys.end(), k) - keys.begin(); };
  EXPECT_LT(pos("history"), pos("cycleCarry"));
  EXPECT_LT(pos("carryTenjo"), pos("points"));
  EXPECT_LT(pos("startedAt"), pos("runStartedAt"));
  EXPECT_LT(pos("runStartedAt"), pos("phase"));
}

TEST(State, EventOmitsZeroP) {
  // A zero P must leave no trace in the text, while 2 in the second check adds the key at the end.
  EXPECT_EQ(jsonio::encode(nlohmann::ordered_json(Event{"big", "BIG BONUS", 0})),
            R"({"kind":"big","text":"BIG BONUS"})");
  EXPECT_EQ(jsonio::encode(nlohmann::ordered_json(Event{"countdown", "x", 2})),
            R"({"kind":"countdown","text":"x","p":2})");
}

TEST(State, BonusKeysInOrder) {
  Bonus b;
  b.No = 1;
  b.Type = "BIG";
  b.Rate = 101.5;
  // The types show in the text: a zero double is written as 0.0 and a zero integer as 0.
  EXPECT_EQ(jsonio::encode(nlohmann::ordered_json(b)),
            R"({"no":1,"type":"BIG","typeNo":0,"g":0,"gain":0,"ren":0,"totalG":0,"counter":0,"rate":101.5,)"
            R"("bizRate":0.0,"money":0,"bbProb":0.0,"rbProb":0.0,"ctProb":0.0,"combProb":0.0,"bonusG":0,)"
            R"("start":0,"end":0})");
}

TEST(State, RoundTripsThroughJson) {
  State s;
  s.Running = true;
  s.In = 1234;
  s.Out = 1300;
  // Class 16 is the last slot, so a decoder that stopped one element short would lose it.
  s.Payouts[16] = 4;
  s.CountdownLeft[2] = 1;
  Bonus b;
  b.No = 1;
  b.Type = "REG";
  b.Gain = 98;
  // One third has no exact binary form, so the texts match only if the encoder writes enough
  // digits to read the same double back.
  b.BBProb = 1.0 / 3.0;
  b.Start = 1700000000000;
  s.History = {b};
  s.CycleCarry = {{"BIG", 30}, {"CARRY", 7}};
  s.CarryTenjo = true;
  s.Points = {{0, 0, 0, -1}, {5, -15, 2, -1}, {6, -12, 0, 3}};
  // Has to be one of the known phases, or decoding would replace it with "normal" and the texts
  // would differ.
  s.Phase = "big";
  s.CTRecent = {3, -3, 12};
  s.GcdTrig = 6;
  const std::string text = jsonio::encode(nlohmann::ordered_json(s));
  State back;
  // Stops the test on a decoding error, as comparing a half-filled state would only add noise.
  ASSERT_EQ(jsonio::decodeText(text, back), "");
  EXPECT_EQ(jsonio::encode(nlohmann::ordered_json(back)), text);
}

TEST(State, DecodeRefusesUnknownPhaseAndDefaultsPointP) {
  State s;
  // "bonus" is not an engine phase, and the point lacks both k and p. Decoding still reports no
  // error, since neither is a type mismatch.
  ASSERT_EQ(jsonio::decodeText(R"({"phase":"bonus","points":[{"g":1,"d":2}]})", s), "");
  EXPECT_EQ(s.Phase, "normal");
  // An assertion, because the next line indexes the list.
  ASSERT_EQ(s.Points.size(), 1u);
  EXPECT_EQ(s.Points[0].P, -1);
}

TEST(State, CloneIsDeep) {
  State s;
  s.Points = {{0, 0, 0, -1}};
  State c = cloneState(s);
  // The original grows after the copy was taken; a shared list would show the extra entries in c.
  s.Points.push_back({1, 1, 0, 1});
  s.History.push_back(Bonus{});
  EXPECT_EQ(c.Points.size(), 1u);
  EXPECT_TRUE(c.History.empty());
}

}  // namespace
}  // namespace kvr
