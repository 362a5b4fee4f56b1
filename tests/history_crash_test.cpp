// Killed while counting: a board (rxq7-emu playing its simulator) feeds machine 1, the core is
// killed with SIGKILL right after an autosave put what the machine showed into the archive, and
// the row the next start reads holds at least those counts, never more than the machine file the
// same autosaves wrote, and the session still open.
#include <gtest/gtest.h>

#include <ctime>

#include "link_emu.h"
#include "support/core.h"

namespace {

using kvrtest::Core;
using Json = nlohmann::json;
using namespace std::chrono_literals;

std::string localDate(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[16];
  std::strftime(b, sizeof b, "%Y-%m-%d", &tm);
  return b;
}

int64_t medalsIn(const Core& core) {
  auto j = core.get("/api/state?m=1").json();
  return j.is_object() ? j["stats"]["in"].get<int64_t>() : -1;
}

Json sessions(const Core& core) {
  const std::time_t now = std::time(nullptr);
  auto j = core.get("/api/history?from=" + localDate(now - 86400) + "&to=" + localDate(now + 86400)).json();
  return j.is_object() ? j["sessions"] : Json::array();
}

int64_t archivedIn(const Core& core) {
  auto rows = sessions(core);
  return rows.size() == 1 ? rows[0]["medalsIn"].get<int64_t>() : -1;
}

TEST(HistoryCrash, KilledWhileCountingTheRowKeepsWhatWasSavedAnInterval) {
  Core core;
  const std::string link = core.path("rxq7");
  core.writeFile("autosave/machine1.json", R"({"state":{"running":true}})");
  linktest::Emu emu;
  ASSERT_TRUE(emu.start(link, {"--sim", "20"}));
  core.writeConfig(Json{{"conns", {{{"port", link}, {"auto", true}}}}}.dump());
  ASSERT_TRUE(core.start());
  ASSERT_TRUE(kvrtest::waitUntil([&] { return medalsIn(core) > 30; }, 60s)) << core.err();
  // The kill comes once an autosave has put what was shown into the archive, counting on.
  const int64_t shown = medalsIn(core);
  ASSERT_TRUE(kvrtest::waitUntil([&] { return archivedIn(core) >= shown; }, 20s));
  EXPECT_EQ(core.stop(SIGKILL), 128 + SIGKILL);
  emu.kill();

  core.writeConfig(R"({"conns":[]})");
  ASSERT_TRUE(core.start());
  auto rows = sessions(core);
  ASSERT_EQ(rows.size(), 1u) << core.err();
  const int64_t kept = rows[0]["medalsIn"].get<int64_t>();
  EXPECT_GE(kept, shown);
  EXPECT_LE(kept, medalsIn(core)) << "never ahead of the machine file";
  EXPECT_EQ(rows[0]["ended"], 0) << "a kill ends no session";
  auto one = core.get("/api/history/session?id=" + std::to_string(rows[0]["id"].get<int64_t>())).json();
  EXPECT_TRUE(one["record"].is_object()) << "the first fold wrote the record";
}

}  // namespace
