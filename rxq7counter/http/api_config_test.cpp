/*
 * Checks that applyConfigBody accepts demo values outside their range and corrects them instead of
 * refusing: the cases put a small JSON body onto a fresh default configuration, expect an empty
 * error text and read the stored field.
 */
#include "http/api_config.h"

#include <gtest/gtest.h>

namespace kvr {
namespace {

TEST(ApplyConfigBody, SimulatorSpeedIsKeptWithinItsBounds) {
  struct Case {
    const char* speed;
    double want;
  } cases[] = {{"1e12", kMaxDemoSpeed}, {"1000", 1000}, {"50", 50}, {"0", 1}, {"-3", 1}};
  for (const auto& k : cases) {
    Config cfg = defaultConfig();
    int reconnect = -2;
    // Spliced in as bare text, so 1e12 reaches the parser as a JSON number.
    std::string body = std::string(R"({"m":1,"conn":{"demo":true,"demoSpeed":)") + k.speed + "}}";
    ASSERT_EQ(applyConfigBody(body, cfg, reconnect), "") << k.speed;
    EXPECT_EQ(cfg.Conns[0].DemoSpeed, k.want) << k.speed;
    EXPECT_TRUE(cfg.Conns[0].Demo);
  }
}

TEST(ApplyConfigBody, DemoSettingOutsideTheExampleTableBecomesZero) {
  for (auto [setting, want] : {std::pair{"3", 3}, {"6", 6}, {"9", 0}, {"-2", 0}}) {
    Config cfg = defaultConfig();
    int reconnect = -2;
    std::string body = std::string(R"({"m":2,"conn":{"demo":true,"demoSetting":)") + setting + "}}";
    ASSERT_EQ(applyConfigBody(body, cfg, reconnect), "") << setting;
    // m counts from 1, so m 2 lands in Conns[1].
    EXPECT_EQ(cfg.Conns[1].DemoSetting, want) << setting;
  }
}

}  // namespace
}  // namespace kvr
