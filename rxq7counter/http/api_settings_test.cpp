/*
 * Runs the settings update directly on a machine, without HTTP, an App or its lock. Each case
 * prepares a new machine, passes JSON text and reads the result from the machine's own fields. An
 * empty return means the body was installed, any other text that it was refused.
 */
#include "http/api_settings.h"

#include <gtest/gtest.h>

#include "engine/machine.h"

namespace kvr {
namespace {

TEST(UpdateSettings, PartialBodyChangesOnlyItsKeys) {
  auto m = NewMachine(1);
  m->Set.MachineName = "機種";
  m->Set.InPerGame = 2;
  m->Dirty = false;
  EXPECT_EQ(updateSettingsLocked(*m, R"({"name":"台A","unknownKey":1})"), "");
  EXPECT_EQ(m->Set.Name, "台A");
  EXPECT_EQ(m->Set.MachineName, "機種");
  EXPECT_EQ(m->Set.InPerGame, 2);
  EXPECT_TRUE(m->Dirty);
}

TEST(UpdateSettings, InstalledSettingsAreNormalised) {
  auto m = NewMachine(1);
  EXPECT_EQ(updateSettingsLocked(*m, R"({"gameMode":"Fixed","inPerGame":11,"pinMap":[5,5]})"), "");
  EXPECT_EQ(m->Set.GameMode, "auto");
  EXPECT_EQ(m->Set.InPerGame, 3);
  // Two equal pins do not survive: [5,5] ends as 3, 4, 5.
  EXPECT_EQ(m->Set.PinMap, (std::array<int64_t, 3>{3, 4, 5}));
}

TEST(UpdateSettings, ArrayKeyReplacesTheWholeArray) {
  auto m = NewMachine(1);
  m->Set.Countdown.fill(9);
  EXPECT_EQ(updateSettingsLocked(*m, R"({"countdown":[1,2]})"), "");
  // Starts all zero, so the entries the body leaves out must become 0 and not keep their 9.
  std::array<int64_t, kClasses> want{};
  want[0] = 1;
  want[1] = 2;
  EXPECT_EQ(m->Set.Countdown, want);
}

TEST(UpdateSettings, CountdownsLeftRestartOnlyWhenTheConfiguredOnesChange) {
  auto m = NewMachine(1);
  m->Set.Countdown[3] = 10;
  m->applyCountdown();
  m->St.CountdownLeft[3] = 4;  // counted down while playing
  // Class 5 has no configured countdown, so a restart would set its 7 to 0; finding 7 later proves
  // that none happened.
  m->St.CountdownLeft[5] = 7;
  m->St.GcdLeft = 12;
  m->St.GcdLampLeft = 3;

  // The same countdowns again (with another change): the counts left stay.
  EXPECT_EQ(updateSettingsLocked(*m, R"({"countdown":[0,0,0,10],"name":"x"})"), "");
  EXPECT_EQ(m->St.CountdownLeft[3], 4);
  EXPECT_EQ(m->St.CountdownLeft[5], 7);

  // One entry changed: all 17 restart from the new values; the game countdown is not touched.
  EXPECT_EQ(updateSettingsLocked(*m, R"({"countdown":[0,0,0,10,0,0,0,0,0,0,0,0,0,0,0,0,1]})"), "");
  std::array<int64_t, kClasses> want{};
  want[3] = 10;
  want[16] = 1;
  EXPECT_EQ(m->St.CountdownLeft, want);
  EXPECT_EQ(m->St.GcdLeft, 12);
  EXPECT_EQ(m->St.GcdLampLeft, 3);
}

TEST(UpdateSettings, BadBodiesLeaveTheSettingsUnchanged) {
  const char* bodies[] = {
      "",
      "not json",
      "[1,2]",
      "\"text\"",
      R"({"name":"y","inPerGame":"three"})",  // a good key beside a wrong one
      R"({"name":"y","countdown":[1,"a"]})",
      R"({"name":"y","countdown":5})",
      R"({"name":)",
      R"({"name":"y","pinMap":[1e400]})",
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    auto m = NewMachine(1);
    m->Set.Name = "前";
    m->Dirty = false;
    // The whole settings are compared, so a good key decoded before the bad one, such as the name,
    // must not get through either.
    auto before = nlohmann::ordered_json(m->Set);
    EXPECT_NE(updateSettingsLocked(*m, body), "");
    EXPECT_EQ(nlohmann::ordered_json(m->Set), before);
    EXPECT_FALSE(m->Dirty);
  }
}

}  // namespace
}  // namespace kvr
