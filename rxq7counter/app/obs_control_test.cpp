#include "app/obs_control.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

// Without a connection a matching action is not run but named in the status, so the status shows
// which events of which machine reach which actions.
TEST(ObsControl, PhaseChangesAndCountingReachTheActionsOfTheirMachine) {
  ObsCfg cfg;
  cfg.Enabled = true;
  cfg.Actions = {{"bigStart", 0, "scene", "BIG", ""},
                 {"regStart", 2, "scene", "REG", ""},
                 {"atStart", 1, "replay", "", ""},
                 {"bonusEnd", 0, "hide", "配信", "演出"},
                 {"countStop", 3, "scene", "休憩", ""}};
  struct Case {
    int m;
    std::vector<Event> events;  // empty: the counting command below
    bool started;
    std::string named;  // in the status afterwards, "" for no action
  };
  const Case cases[] = {
      {1, {{"big", "BIG BONUS", 0}}, false, "bigStart → scene BIG"},
      {4, {{"big", "BIG BONUS", 0}}, false, "bigStart → scene BIG"},
      {2, {{"reg", "REG BONUS", 0}}, false, "regStart → scene REG"},
      {1, {{"reg", "REG BONUS", 0}}, false, ""},
      {1, {{"ct", "AT 突入", 0}}, false, "atStart → replay"},
      {3, {{"bonusEnd", "BIG 終了 獲得312枚", 0}}, false, "bonusEnd → hide 配信 / 演出"},
      {1, {{"info", "BIG 中の JAC として BIG を続けます", 0}, {"countdown", "", 3}}, false, ""},
      {3, {}, false, "countStop → scene 休憩"},
      {3, {}, true, ""},
      {1, {}, false, ""},
  };
  for (const auto& c : cases) {
    ObsControl obs;
    obs.configure(cfg);
    if (c.events.empty()) obs.counting(c.m, c.started);
    else obs.machineEvents(c.m, c.events);
    std::string shown = obs.status().actionError;
    if (c.named.empty()) {
      EXPECT_EQ(shown, "") << c.m;
    } else {
      EXPECT_NE(shown.find(kObsNotConnected), std::string::npos) << shown;
      EXPECT_NE(shown.find(c.named), std::string::npos) << shown;
    }
  }
}

TEST(ObsControl, NothingIsQueuedWhileItIsOffAndEndpointsAreToldAtOnce) {
  ObsCfg cfg;
  cfg.Actions = {{"bigStart", 0, "scene", "BIG", ""}};
  ObsControl obs;
  obs.configure(cfg);
  obs.machineEvents(1, {{"big", "BIG BONUS", 0}});
  EXPECT_EQ(obs.status().actionError, "");
  auto r = obs.call([](ObsSession&) { return Result<nlohmann::json>{}; }, 1000);
  EXPECT_EQ(r.err, kObsNotConnected);
}

}  // namespace
}  // namespace kvr
