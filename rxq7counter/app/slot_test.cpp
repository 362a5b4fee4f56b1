#include "app/slot.h"

#include <gtest/gtest.h>

#include "engine/machine.h"

namespace kvr {
namespace {

// Counts the announcements and keeps the events of one slot.
struct Listener : ChangeSink {
  int calls = 0;
  std::vector<Event> events;
  void machineChanged(int, std::vector<Event>& evs) override {
    calls++;
    for (auto& e : evs) events.push_back(std::move(e));
  }
};

// A slot loaded with settings and state made by `edit` (through the slot's own load).
void loadWith(Slot& s, const std::function<void(machineFile&)>& edit) {
  machineFile f;
  f.Set = s.Set;
  f.St = s.St;
  edit(f);
  s.load(std::move(f));
}

TEST(SlotSettings, PartialBodyChangesOnlyItsKeys) {
  Slot s(1, nullptr, nullptr);
  s.editSettings(
      [](Settings& x) {
        x.MachineName = "機種";
        x.InPerGame = 2;
      },
      false);
  if (auto job = s.saveJob()) s.saved(job->ver);
  ASSERT_FALSE(s.unsaved());
  EXPECT_EQ(s.applySettingsBody(R"({"name":"台A","unknownKey":1})"), "");
  EXPECT_EQ(s.Set.Name, "台A");
  EXPECT_EQ(s.Set.MachineName, "機種");
  EXPECT_EQ(s.Set.InPerGame, 2);
  EXPECT_TRUE(s.unsaved());
}

TEST(SlotSettings, InstalledSettingsAreNormalised) {
  Slot s(1, nullptr, nullptr);
  EXPECT_EQ(s.applySettingsBody(R"({"gameMode":"Fixed","inPerGame":11,"pinMap":[5,5]})"), "");
  EXPECT_EQ(s.Set.GameMode, "auto");
  EXPECT_EQ(s.Set.InPerGame, 3);
  EXPECT_EQ(s.Set.PinMap, (std::array<int64_t, 3>{3, 4, 5}));
}

TEST(SlotSettings, ArrayKeyReplacesTheWholeArray) {
  Slot s(1, nullptr, nullptr);
  s.editSettings([](Settings& x) { x.Countdown.fill(9); }, false);
  EXPECT_EQ(s.applySettingsBody(R"({"countdown":[1,2]})"), "");
  std::array<int64_t, kClasses> want{};
  want[0] = 1;
  want[1] = 2;
  EXPECT_EQ(s.Set.Countdown, want);
}

TEST(SlotSettings, CountdownsLeftRestartOnlyWhenTheConfiguredOnesChange) {
  Slot s(1, nullptr, nullptr);
  loadWith(s, [](machineFile& f) {
    f.Set.Countdown[3] = 10;
    f.St.CountdownLeft[3] = 4;  // counted down while playing
    f.St.CountdownLeft[5] = 7;
    f.St.GcdLeft = 12;
    f.St.GcdLampLeft = 3;
  });

  // The same countdowns again (with another change): the counts left stay.
  EXPECT_EQ(s.applySettingsBody(R"({"countdown":[0,0,0,10],"name":"x"})"), "");
  EXPECT_EQ(s.St.CountdownLeft[3], 4);
  EXPECT_EQ(s.St.CountdownLeft[5], 7);

  // One entry changed: all 17 restart from the new values; the game countdown is not touched.
  EXPECT_EQ(s.applySettingsBody(R"({"countdown":[0,0,0,10,0,0,0,0,0,0,0,0,0,0,0,0,1]})"), "");
  std::array<int64_t, kClasses> want{};
  want[3] = 10;
  want[16] = 1;
  EXPECT_EQ(s.St.CountdownLeft, want);
  EXPECT_EQ(s.St.GcdLeft, 12);
  EXPECT_EQ(s.St.GcdLampLeft, 3);
}

TEST(SlotSettings, BadBodiesLeaveTheSettingsUnchangedAndUnannounced) {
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
    Listener l;
    Slot s(1, nullptr, &l);
    auto before = nlohmann::ordered_json(s.Set);
    const int64_t ver = s.ver();
    EXPECT_NE(s.applySettingsBody(body), "");
    EXPECT_EQ(nlohmann::ordered_json(s.Set), before);
    EXPECT_FALSE(s.unsaved());
    EXPECT_EQ(s.ver(), ver);
    EXPECT_EQ(l.calls, 0);
  }
}

// Unsaved and announced are two facts: a line is always announced; the tick only when it changed
// something; a save clears "unsaved" only for the version it wrote.
TEST(SlotChanges, LinesAnnounceTicksOnlyWhenTheyChangeSomething) {
  Listener l;
  Slot s(1, nullptr, &l);
  int64_t t = 1'000'000;
  s.setClock([&t] { return t; });
  s.Start();
  s.HandleLine("$CNT,1,100,20,0,0,0,0");  // the baseline
  ASSERT_EQ(l.calls, 2);
  EXPECT_TRUE(s.unsaved());

  auto job = s.saveJob();
  ASSERT_TRUE(job.has_value());
  s.saved(job->ver);
  EXPECT_FALSE(s.unsaved());

  s.Tick();  // nothing is due
  EXPECT_EQ(l.calls, 2);

  // A game of three in and eight out, closed by the next bet: it waits for late payout medals
  // until the tick settles it.
  s.HandleLine("$CNT,2,103,20,0,0,0,0");
  s.HandleLine("$CNT,3,103,28,0,0,0,0");
  s.HandleLine("$CNT,4,106,28,0,0,0,0");
  const int afterLines = l.calls;
  EXPECT_EQ(afterLines, 5);
  job = s.saveJob();
  ASSERT_TRUE(job.has_value());
  t += 2000;
  s.Tick();
  EXPECT_EQ(l.calls, afterLines + 1);
  // Written as of before the tick's change: still unsaved.
  s.saved(job->ver);
  EXPECT_TRUE(s.unsaved());
  s.Tick();
  EXPECT_EQ(l.calls, afterLines + 1);
}

TEST(SlotChanges, UnknownCommandChangesNothing) {
  Listener l;
  Slot s(1, nullptr, &l);
  EXPECT_FALSE(s.runCommand(MachineCmd{"jump"}));
  EXPECT_EQ(l.calls, 0);
  EXPECT_TRUE(s.runCommand(MachineCmd{"toggle"}));
  EXPECT_TRUE(s.St.Running);
  EXPECT_EQ(l.calls, 1);
}

}  // namespace
}  // namespace kvr
