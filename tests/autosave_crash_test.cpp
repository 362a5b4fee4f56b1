// Killed while counting: the core fed by the demo is killed with SIGKILL again and again; every
// start loads its machine files (none is set aside as broken) and keeps every game counted more
// than one autosave interval before the kill.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "support/core.h"

namespace kvrtest {
namespace {

using Json = nlohmann::json;

void writeDemoConfig(const Core& core, bool demo) {
  Json cfg = {{"machineCount", 2}, {"conns", Json::array()}};
  for (int m = 1; m <= 2; m++) {
    cfg["conns"].push_back({{"port", ""}, {"auto", true}, {"demo", demo}, {"demoSpeed", 200}});
  }
  core.writeConfig(cfg.dump());
}

int64_t gamesOf(const Core& core, int m) {
  auto j = core.get("/api/state?m=" + std::to_string(m)).json();
  return j.is_object() ? j["stats"]["games"].get<int64_t>() : -1;
}

bool anyBrokenFile(const Core& core) {
  for (const auto& e : std::filesystem::directory_iterator(core.path("autosave"))) {
    if (e.path().filename().string().find(".broken-") != std::string::npos) return true;
  }
  return false;
}

TEST(AutosaveCrash, KilledWhileCountingEveryStartKeepsWhatWasSavedAnInterval) {
  Core core;
  for (int m = 1; m <= 2; m++) {
    core.writeFile("autosave/machine" + std::to_string(m) + ".json", R"({"state":{"running":true}})");
  }
  std::array<int64_t, 2> seen{0, 0};
  for (int round = 0; round < 5; round++) {
    SCOPED_TRACE(round);
    writeDemoConfig(core, true);
    ASSERT_TRUE(core.start());
    // The demo counts; the first autosave folds, the later ones append. What it showed after
    // the fold is in an autosave 3 s later (one more for slow builds).
    ASSERT_TRUE(waitUntil([&] { return gamesOf(core, 1) > seen[0] + 20 && gamesOf(core, 2) > seen[1] + 20; }, 60s));
    std::this_thread::sleep_for(4000ms);
    for (int m = 1; m <= 2; m++) seen[m - 1] = gamesOf(core, m);
    std::this_thread::sleep_for(4500ms);
    EXPECT_EQ(core.stop(SIGKILL), 128 + SIGKILL);

    // Started again without the demo, so nothing moves the counts read back.
    writeDemoConfig(core, false);
    ASSERT_TRUE(core.start());
    for (int m = 1; m <= 2; m++) {
      EXPECT_GE(gamesOf(core, m), seen[m - 1]) << "machine " << m;
    }
    EXPECT_FALSE(anyBrokenFile(core)) << core.err();
    EXPECT_TRUE(core.exists("autosave/machine1.journal"));
    EXPECT_EQ(core.stop(SIGKILL), 128 + SIGKILL);
  }
}

}  // namespace
}  // namespace kvrtest
