#include "app/link_control.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/app.h"
#include "engine/setting_example.h"
#include "link/conn.h"
#include "link/demo_sim.h"

namespace kvr {
namespace {

struct AppDir {
  std::string dir;
  std::shared_ptr<App> app;
  AppDir() {
    char tmpl[] = "/tmp/kvr-link-XXXXXX";
    dir = mkdtemp(tmpl);
    app = NewApp(dir);
  }
  ~AppDir() { std::filesystem::remove_all(dir); }
};

// A stop ends whatever link there was: the next line only sets a baseline, the identity of the
// last board is kept but no longer confirmed.
TEST(ConnStop, ForgetsTheBaselineAndKeepsTheIdentity) {
  AppDir t;
  std::lock_guard lk(t.app->mu);
  Slot& m = t.app->slot(0);
  Conn& c = m.conn();
  m.Start();
  m.HandleLine("$CNT,1,100,0,0,0,0,0,1,0,0");
  ASSERT_TRUE(m.Raw.Have);
  c.SN = "0102030405060708AA";
  c.idConfirmed = true;
  c.Status = kStReceiving;
  connStop(*t.app, m);
  EXPECT_FALSE(m.Raw.Have);
  EXPECT_EQ(c.Status, kStNone);
  EXPECT_FALSE(c.idConfirmed);
  EXPECT_EQ(c.SN, "0102030405060708AA");
  int64_t in = m.St.In;
  m.HandleLine("$CNT,2,150,0,0,0,0,0,1,0,0");
  EXPECT_EQ(m.St.In, in);
}

TEST(ConnStart, BranchesByConfiguration) {
  AppDir t;
  // Link tasks hold the application as the process does (it outlives them); keep this one alive
  // past the test for the tasks that are still winding down.
  static std::vector<std::shared_ptr<App>> outlive;
  outlive.push_back(t.app);
  std::lock_guard lk(t.app->mu);
  struct Case {
    ConnCfg cfg;
    const char* status;
  } cases[] = {
      {ConnCfg{"", true, false, 1, false}, kStNone},
      {ConnCfg{"", true, false, 1, true}, kStBLEWait},
      {ConnCfg{"/dev/kvr-missing-port", true, false, 1, false}, kStConnecting},
      {ConnCfg{"", true, true, 5, false}, kStDemo},
  };
  for (const auto& cs : cases) {
    t.app->cfg.Conns[2] = cs.cfg;
    Slot& s = t.app->slot(2);
    connStart(*t.app, s);
    EXPECT_EQ(s.conn().Status, cs.status) << cs.status;
    EXPECT_TRUE(s.conn().cancel != nullptr);
    connStop(*t.app, s);
    EXPECT_EQ(s.conn().Status, kStNone);
    EXPECT_EQ(s.conn().cancel, nullptr);
    EXPECT_EQ(s.conn().sim, nullptr);
  }
}

TEST(ConnStart, DemoPlaysTheConfiguredSettingOfTheExampleTable) {
  AppDir t;
  static std::vector<std::shared_ptr<App>> outlive;  // as above
  outlive.push_back(t.app);
  std::lock_guard lk(t.app->mu);
  for (int64_t setting : {0, 6}) {
    ConnCfg cfg{"", true, true, 5, false};
    cfg.DemoSetting = setting;
    t.app->cfg.Conns[1] = cfg;
    Slot& s = t.app->slot(1);
    connStart(*t.app, s);
    ASSERT_NE(s.conn().sim, nullptr);
    const DemoOdds want = demoOddsAt(exampleSettingTable(), static_cast<int>(setting));
    EXPECT_EQ(s.conn().sim->odds().big, want.big) << setting;
    EXPECT_EQ(s.conn().sim->odds().atOnBlankOnly, setting != 0);
    connStop(*t.app, s);
  }
}

}  // namespace
}  // namespace kvr
