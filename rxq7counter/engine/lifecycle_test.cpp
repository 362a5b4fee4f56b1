/*
 * Tests starting, stopping and resetting a machine, and what a reset may carry over. A Session
 * drives the machine on a manual clock, and the tests compare its state around each call. Stop
 * classifies the open game, while a reset begins a new state and leaves settings, device baseline,
 * pins and queued events as they were.
 */
#include <gtest/gtest.h>

#include "engine/machine.h"
#include "engine/testkit.h"

namespace kvr {
namespace {

using testkit::kStartMs;
using testkit::Session;

TEST(Lifecycle, StartKeepsTheResetTimeAndForgetsTheOpenGame) {
  Session s(DefaultSettings(), false, /*start=*/false);
  EXPECT_EQ(s.st().StartedAt, kStartMs);
  s.wait(5000);
  s.m().Start();
  EXPECT_TRUE(s.st().Running);
  EXPECT_EQ(s.st().RunStartedAt, kStartMs + 5000);
  EXPECT_EQ(s.st().StartedAt, kStartMs);
  s.bet(2);
  s.m().Stop();
  EXPECT_EQ(s.st().Payouts[0], 1);  // Stop closes the open game
  // A stopped machine only follows the baseline, so this medal is missing from In: 2 + 1 = 3.
  s.bet(1);
  s.m().Start();
  s.bet(1);
  EXPECT_EQ(s.st().Games, 2);  // a fresh game after the start
  EXPECT_EQ(s.st().In, 3);

  s.st().StartedAt = 0;  // e.g. an old file
  s.m().Stop();
  s.wait(10);
  s.m().Start();
  EXPECT_EQ(s.st().StartedAt, s.t());
}

TEST(Lifecycle, StartAndStopTwiceAreNoOps) {
  Session s;
  const int64_t started = s.st().RunStartedAt;
  s.wait(1000);
  // Cleared so that a set flag can only come from the calls under test.
  s.m().Dirty = false;
  s.m().Start();
  EXPECT_EQ(s.st().RunStartedAt, started);
  EXPECT_FALSE(s.m().Dirty);
  s.m().Stop();
  s.m().Dirty = false;
  s.m().Stop();
  EXPECT_FALSE(s.m().Dirty);
}

TEST(Lifecycle, ResetKeepsSettingsBaselineAndEvents) {
  Session s;
  s.m().Set.Name = "1番台";
  s.bet(3).big(true);
  const uint32_t rawIn = s.m().Raw.In;
  const int64_t epoch = s.m().Epoch;
  s.wait(50);
  s.m().Reset();
  EXPECT_EQ(s.m().Set.Name, "1番台");
  EXPECT_EQ(s.m().Raw.In, rawIn);
  EXPECT_TRUE(s.m().PinSt[1]);
  // The event queued before the reset is still there to be drained.
  EXPECT_EQ(s.m().Events.size(), 1u);
  EXPECT_EQ(s.m().Epoch, epoch + 1);
  EXPECT_EQ(s.st().Phase, "normal");
  EXPECT_EQ(s.st().StartedAt, s.t());
  EXPECT_EQ(s.st().RunStartedAt, s.t());
  // The next line continues from the device baseline; the BIG signal is already on, so no edge.
  s.bet(3);
  EXPECT_EQ(s.st().In, 3);
  EXPECT_EQ(s.st().Games, 1);
  EXPECT_EQ(s.st().BigCount, 0);
}

TEST(Lifecycle, ResetCarryCarriesHistoryAndTheRunningBonus) {
  Session s;
  s.st().CycleCarry = {{"CARRY", 40}};
  s.games(2, 3, 0);
  s.big(true).games(2, 3, 15).big(false).wait(3000).tick();
  s.medals(750, 0);  // 250 games
  // The REG edge is only pending until a medal moves; the bet makes it a running bonus, so
  // ResetCarry takes it from Phase and PendingG, not from History.
  s.reg(true).bet(3);
  ASSERT_EQ(s.st().Phase, "reg");
  ASSERT_EQ(s.st().PendingG, 250);
  s.m().ResetCarry(true, true);
  const auto& c = s.st().CycleCarry;
  // There is no new CARRY entry, because one is added only when the reset comes in the normal
  // phase.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].Type, "CARRY");
  EXPECT_EQ(c[0].G, 40);
  EXPECT_EQ(c[1].Type, "BIG");
  EXPECT_EQ(c[1].G, 2);
  EXPECT_EQ(c[2].Type, "REG");
  EXPECT_EQ(c[2].G, 250);
  EXPECT_FALSE(s.st().CarryNoCycle);
  EXPECT_TRUE(s.st().CarryTenjo);
  EXPECT_TRUE(s.st().History.empty());
  EXPECT_EQ(s.st().Phase, "normal");
}

TEST(Lifecycle, ResetCarryKeepsTheLast300AndGamesSince) {
  Session s;
  for (int i = 0; i < 400; i++) s.st().History.push_back(Bonus{.No = i + 1, .Type = i % 2 ? "REG" : "CT", .G = i});
  s.games(7, 3, 0);
  s.m().ResetKeepCycle();
  const auto& c = s.st().CycleCarry;
  ASSERT_EQ(c.size(), 300u);
  EXPECT_EQ(c.front().G, 101);  // entries 0..100 dropped: 400 + CARRY = 401
  EXPECT_EQ(c.back().Type, "CARRY");
  EXPECT_EQ(c.back().G, 7);
  EXPECT_FALSE(s.st().CarryNoCycle);
  EXPECT_FALSE(s.st().CarryTenjo);

  s.m().ResetCarry(false, true);
  EXPECT_EQ(s.st().CycleCarry.size(), 300u);  // the carry of the carry, cut again
  // CarryNoCycle is the opposite of keepCycle, so keeping only the tenjo sets it.
  EXPECT_TRUE(s.st().CarryNoCycle);

  s.m().ResetCarry(false, false);  // a plain reset drops everything carried
  EXPECT_TRUE(s.st().CycleCarry.empty());
  EXPECT_FALSE(s.st().CarryTenjo);
}

}  // namespace
}  // namespace kvr
