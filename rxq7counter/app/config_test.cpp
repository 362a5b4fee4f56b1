/*
 * Checks the forgiving loader, the strict decoder and the file text, all in memory. Most tests
 * pass JSON through loaded(), which starts from the defaults, so a field still at its default
 * shows that its key was missing or refused. The round trips feed configText back into the same
 * loader.
 */
#include "app/config.h"

#include <gtest/gtest.h>

#include "base/jsonio.h"

namespace kvr {
namespace {

Config loaded(const std::string& text) {
  Config c = defaultConfig();
  loadConfigText(text, c);
  return c;
}

TEST(Config, DefaultsAndNormalisation) {
  struct Case {
    const char* text;
    int64_t port;
    int64_t count;
  };
  // The first three texts are no JSON object and leave the defaults untouched. Numbers out of
  // range are decoded first and then replaced by normalizeConfig, while the quoted port is never
  // stored.
  const Case cases[] = {
      {"", 8765, 1},
      {"{not json", 8765, 1},
      {"[1,2]", 8765, 1},
      {R"({"machineCount":7})", 8765, 1},
      {R"({"machineCount":0})", 8765, 1},
      {R"({"machineCount":4,"httpPort":9000})", 9000, 4},
      {R"({"httpPort":0})", 8765, 1},
      {R"({"httpPort":-3})", 8765, 1},
      {R"({"httpPort":70000})", 8765, 1},
      {R"({"httpPort":"9000","machineCount":3})", 8765, 3},  // wrong type: that key only
  };
  for (const auto& c : cases) {
    Config cfg = loaded(c.text);
    EXPECT_EQ(cfg.HTTPPort, c.port) << c.text;
    EXPECT_EQ(cfg.MachineCount, c.count) << c.text;
  }
  Config d = loaded("");
  EXPECT_TRUE(d.OpenBrowser);
  EXPECT_EQ(d.ConsoleLayout, "dodara風");
  for (const auto& cc : d.Conns) {
    EXPECT_EQ(cc.Port, "");
    EXPECT_TRUE(cc.Auto);
    EXPECT_FALSE(cc.Demo);
    EXPECT_EQ(cc.DemoSpeed, 1);
    EXPECT_FALSE(cc.BLE);
  }
}

TEST(Config, ShortConnsLeaveTheRestAllZero) {
  Config c = loaded(R"({"conns":[{"demo":true},{"port":"/dev/ttyUSB0","auto":false}]})");
  // Present entries keep the defaults of the keys they lack.
  EXPECT_TRUE(c.Conns[0].Demo);
  EXPECT_TRUE(c.Conns[0].Auto);
  EXPECT_EQ(c.Conns[0].DemoSpeed, 1);
  EXPECT_EQ(c.Conns[1].Port, "/dev/ttyUSB0");
  EXPECT_FALSE(c.Conns[1].Auto);
  // The file has two entries, so machines 2 and 3 are zeroed instead of keeping the defaults: Auto
  // is false and the speed 0, not true and 1.
  for (int i : {2, 3}) {
    EXPECT_EQ(c.Conns[i].Port, "") << i;
    EXPECT_FALSE(c.Conns[i].Auto) << i;
    EXPECT_FALSE(c.Conns[i].Demo) << i;
    EXPECT_EQ(c.Conns[i].DemoSpeed, 0) << i;
    EXPECT_FALSE(c.Conns[i].BLE) << i;
  }
  // Surplus entries are ignored; a wrongly typed key inside an entry costs only that key.
  Config d = loaded(R"({"conns":[{"demo":"yes","port":"a"},{},{},{},{"port":"x"}]})");
  EXPECT_FALSE(d.Conns[0].Demo);
  EXPECT_EQ(d.Conns[0].Port, "a");
  // Entry 3 is present, if empty, so it keeps the defaults; the fifth entry has no machine to go
  // to.
  EXPECT_TRUE(d.Conns[3].Auto);
}

TEST(Config, SimulatorSpeedIsBoundedAtLoad) {
  // The limit itself and fractions below it pass unchanged, and 0 is not raised to the default 1.
  struct Case {
    const char* speed;
    double want;
  } cases[] = {{"1e12", kMaxDemoSpeed}, {"1000", 1000}, {"999.5", 999.5}, {"2.5", 2.5}, {"0", 0}};
  for (const auto& k : cases) {
    Config c = loaded(std::string(R"({"conns":[{"demo":true,"demoSpeed":)") + k.speed + "}]}");
    EXPECT_EQ(c.Conns[0].DemoSpeed, k.want) << k.speed;
  }
}

TEST(Config, DemoSettingIsASettingOfTheExampleTableAndWrittenOnlyWhenSet) {
  // 6 is the last setting of the example table and 7 is one past it. The quoted "6" is refused for
  // its type, so the default 0 remains.
  struct Case {
    const char* setting;
    int64_t want;
  } cases[] = {{"0", 0}, {"1", 1}, {"6", 6}, {"7", 0}, {"-1", 0}, {"\"6\"", 0}};
  for (const auto& k : cases) {
    Config c = loaded(std::string(R"({"conns":[{"demo":true,"demoSetting":)") + k.setting + "}]}");
    EXPECT_EQ(c.Conns[0].DemoSetting, k.want) << k.setting;
    // Searching the whole text is enough: the other three connections are missing from the input
    // and so zeroed, which leaves the first as the one that could write the key.
    EXPECT_EQ(configText(c).find("demoSetting") != std::string::npos, k.want != 0) << k.setting;
  }
}

TEST(Config, RankAndLinksLoadKeyByKey) {
  Config c = loaded(
      R"({"rank":{"enabled":true,"token":"t0k","pref":"x","links":{"x":"@me","youtube":5}}})");
  EXPECT_TRUE(c.Rank.Enabled);
  EXPECT_EQ(c.Rank.Token, "t0k");
  // A text where a number belongs leaves the default 0, without costing the token before it or the
  // links after it.
  EXPECT_EQ(c.Rank.Pref, 0);
  EXPECT_EQ(c.Rank.Links.X, "@me");
  EXPECT_EQ(c.Rank.Links.YouTube, "");
}

TEST(Config, FileTextRoundTripsInKeyOrder) {
  Config c = defaultConfig();
  c.HTTPPort = 9001;
  c.Rank.Nickname = "<&>";
  c.Conns[2].Demo = true;
  std::string text = configText(c);
  // rfind from position 0 matches at the start or not at all, so this pins the first keys, their
  // order and the two-space indent.
  EXPECT_EQ(text.rfind("{\n  \"httpPort\": 9001,\n  \"machineCount\": 1,", 0), 0u) << text;
  EXPECT_NE(text.back(), '\n');
  auto rank = text.find("\"rank\"");
  auto conns = text.find("\"conns\"");
  EXPECT_LT(text.find("\"consoleLayout\""), rank);
  EXPECT_LT(rank, conns);
  Config back = loaded(text);
  EXPECT_EQ(back.HTTPPort, 9001);
  EXPECT_EQ(back.Rank.Nickname, "<&>");
  EXPECT_TRUE(back.Conns[2].Demo);
  // The file text holds all four connections, so on loading it none counts as missing and Auto is
  // not zeroed.
  EXPECT_TRUE(back.Conns[3].Auto);
}

TEST(Config, StrictDecodeReportsWrongTypes) {
  ConnCfg cc;
  // The strict side returns an error text for the kind of mistake the loader passes over; "" means
  // that everything was taken.
  EXPECT_NE(jsonio::decodeText(R"({"demoSpeed":"fast"})", cc), "");
  EXPECT_EQ(jsonio::decodeText(R"({"demoSpeed":2.5,"ble":true})", cc), "");
  EXPECT_EQ(cc.DemoSpeed, 2.5);
  EXPECT_TRUE(cc.BLE);
}

}  // namespace
}  // namespace kvr

namespace kvr {
namespace {

TEST(Config, ObsRecordLoadsKeyByKeyAndKeepsOnlyActionsThatCanRun) {
  // Of the four actions the first and the last can run. They keep their order, so the replay
  // action moves from index 3 to index 1.
  Config c = loaded(R"({"obs":{"enabled":true,"url":"http://x","password":"pw","actions":[
      {"on":"bigStart","m":1,"do":"scene","scene":"BIG"},
      {"on":"bigEnd","do":"scene","scene":"BIG"},
      {"on":"bonusEnd","do":"show","scene":"S"},
      {"on":"bonusEnd","do":"replay"}]}})");
  EXPECT_TRUE(c.Obs.Enabled);
  // A refused URL is replaced on its own; the enabled flag and the password of the same record are
  // still taken.
  EXPECT_EQ(c.Obs.Url, kDefaultObsUrl);  // not ws://: the default
  EXPECT_EQ(c.Obs.Password, "pw");
  ASSERT_EQ(c.Obs.Actions.size(), 2u);
  EXPECT_EQ(c.Obs.Actions[0].Scene, "BIG");
  EXPECT_EQ(c.Obs.Actions[1].Do, "replay");

  Config typed = loaded(R"({"obs":{"enabled":"yes","url":"ws://10.0.0.2:4455"}})");
  // "yes" is not a boolean, so the flag keeps its default while the URL beside it loads.
  EXPECT_FALSE(typed.Obs.Enabled);
  EXPECT_EQ(typed.Obs.Url, "ws://10.0.0.2:4455");

  // The file keeps the password; what answers show of it is "".
  Config back = loaded(configText(c));
  EXPECT_EQ(back.Obs.Password, "pw");
  EXPECT_EQ(back.Obs.Actions.size(), 2u);
  EXPECT_EQ(obsCfgAnswer(c.Obs)["password"], "");
  // The answer tells that a password is set without giving it away.
  EXPECT_EQ(obsCfgAnswer(c.Obs)["hasPassword"], true);
}

}  // namespace
}  // namespace kvr
