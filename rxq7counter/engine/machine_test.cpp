/*
 * Checks the starting values of a new machine and its small state helpers, which are called
 * directly without feeding counter lines.
 */
#include "engine/machine.h"

#include <gtest/gtest.h>

#include "base/timetext.h"

namespace kvr {
namespace {

TEST(Machine, NewMachineIsFreshOnTheWallClock) {
  // The readings before and after construction bracket StartedAt, so no fixed time is needed.
  const int64_t before = wallClockMs();
  auto m = NewMachine(3);
  const int64_t after = wallClockMs();
  EXPECT_EQ(m->ID, 3);
  EXPECT_EQ(m->Set.MarkColor[1], "#ff8800");
  EXPECT_GE(m->St.StartedAt, before);
  EXPECT_LE(m->St.StartedAt, after);
  // The one Reset inside NewMachine raises the epoch from 0 to 1.
  EXPECT_EQ(m->Epoch, 1);
  EXPECT_EQ(m->Rec, nullptr);
  EXPECT_FALSE(m->St.Running);
  ASSERT_EQ(m->St.Points.size(), 1u);
  EXPECT_EQ(m->St.Points[0].P, -1);
}

TEST(Machine, CountdownReloadAndGameCountdownClear) {
  auto m = NewMachine(1);
  m->Set.Countdown[5] = 4;
  m->St.CountdownLeft[5] = 1;
  m->St.GcdLeft = 9;
  m->St.GcdLampLeft = 3;
  // A trigger value that clearGcd must leave alone, unlike the two remaining counts.
  m->St.GcdTrig = 6;
  m->applyCountdown();
  m->clearGcd();
  EXPECT_EQ(m->St.CountdownLeft[5], 4);
  EXPECT_EQ(m->St.GcdLeft, 0);
  EXPECT_EQ(m->St.GcdLampLeft, 0);
  EXPECT_EQ(m->St.GcdTrig, 6);
}

TEST(Machine, EmitAndPointsAppend) {
  auto m = NewMachine(1);
  m->emit("info", "x", 0);
  m->emit("countdown", "y", 7);
  ASSERT_EQ(m->Events.size(), 2u);
  EXPECT_EQ(m->Events[1].P, 7);
  m->St.In = 10;
  m->St.Out = 4;
  EXPECT_EQ(m->diff(), -6);
  m->addPoint(Point{1, m->diff(), 0, 2});
  EXPECT_EQ(m->St.Points.back().D, -6);
}

}  // namespace
}  // namespace kvr
