// /api/settings of the real core: reading any machine, partial changes, bodies that are refused
// without changing anything, the countdowns left, and the stream announcing the change.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "live_sse.h"
#include "support/core.h"

namespace {

using kvrtest::Core;
using Json = nlohmann::json;

// Each test starts a core of its own, posts JSON to /api/settings and judges the outcome by what
// the core reports afterwards. settingsOf reads a machine's settings back, and comparing whole
// objects from before and after a post reveals a change in a key the test never named. The
// countdown counts are part of the statistics, so that test reads them from /api/state. The stream
// test must connect and use up the opening messages before it posts, or it would mistake one of
// them for the announcement.
Json settingsOf(const Core& core, const std::string& query) {
  auto a = core.get("/api/settings" + query);
  EXPECT_EQ(a.status, 200);
  return Json::parse(a.body);
}

TEST(LiveSettings, MachineNumberSelectsAndDefaultsToMachineOne) {
  Core core;
  ASSERT_TRUE(core.start());
  ASSERT_EQ(core.post("/api/settings?m=1", R"({"name":"一号機"})").status, 200);
  ASSERT_EQ(core.post("/api/settings?m=4", R"({"name":"四号機"})").status, 200);
  EXPECT_EQ(settingsOf(core, "?m=4")["name"], "四号機");
  EXPECT_EQ(settingsOf(core, "?m=2")["name"], "");
  // A missing, out-of-range, non-numeric, negative or fractional number falls back to machine 1.
  // Its own name, set above, tells the fallback apart from an unnamed machine.
  for (const char* q : {"", "?m=0", "?m=5", "?m=x", "?m=-1", "?m=1.5"}) {
    SCOPED_TRACE(q);
    EXPECT_EQ(settingsOf(core, q)["name"], "一号機");
  }
}

TEST(LiveSettings, PartialPostChangesOnlyItsKeysAndIsNormalised) {
  Core core;
  ASSERT_TRUE(core.start());
  Json before = settingsOf(core, "?m=2");
  auto a = core.post("/api/settings?m=2", R"({"name":"a<b","inPerGame":0,"unknown":[1]})");
  ASSERT_EQ(a.status, 200);
  // Checked on the raw text, because parsing turns the escape back into a plain "<".
  EXPECT_NE(a.body.find("a\\u003cb"), std::string::npos) << "markup escaped in the answer";
  Json after = Json::parse(a.body);
  EXPECT_EQ(after["name"], "a<b");
  EXPECT_EQ(after["inPerGame"], 3);
  // With the name put back, the whole objects must match: "unknown" was not stored, and inPerGame
  // was already 3, so the posted 0 ended at the value it had before.
  after["name"] = before["name"];
  EXPECT_EQ(after, before) << "nothing else changed";
  // The state endpoint sees the installed settings.
  EXPECT_EQ(Json::parse(core.get("/api/state?m=2").body)["settings"]["name"], "a<b");
}

TEST(LiveSettings, BadBodiesAreRefusedAndChangeNothing) {
  Core core;
  ASSERT_TRUE(core.start());
  ASSERT_EQ(core.post("/api/settings?m=3", R"({"name":"前"})").status, 200);
  Json before = settingsOf(core, "?m=3");
  // The last three pair a valid name with one bad field. The name must not get through either, so
  // a body is taken whole or not at all.
  const char* bodies[] = {"", "{", "[]", "null", "12", R"({"name":"後","gapMs":"fast"})",
                          R"({"name":"後","countdown":{"0":1}})", R"({"name":"後","mark":[1]})"};
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    auto a = core.post("/api/settings?m=3", body);
    EXPECT_EQ(a.status, 400);
    // Parsing without exceptions turns an answer that is not JSON into a failed expectation that
    // prints the body.
    Json err = Json::parse(a.body, nullptr, false);
    EXPECT_TRUE(err.is_object() && err["error"].is_string() && !err["error"].empty()) << a.body;
    EXPECT_EQ(settingsOf(core, "?m=3"), before);
  }
  // Deeply nested JSON is refused too.
  std::string deep = R"({"name":)" + std::string(5000, '[') + std::string(5000, ']') + "}";
  EXPECT_EQ(core.post("/api/settings?m=3", deep).status, 400);
  EXPECT_EQ(settingsOf(core, "?m=3"), before);
}

TEST(LiveSettings, ChangedCountdownsReloadTheCountsLeft) {
  Core core;
  ASSERT_TRUE(core.start());
  auto left = [&] {
    return Json::parse(core.get("/api/state?m=1").body)["stats"]["countdownLeft"];
  };
  ASSERT_EQ(core.post("/api/settings?m=1", R"({"countdown":[0,5,0,2]})").status, 200);
  Json want = Json::array();
  // The four posted entries are filled up with zeros to 17: index 1 holds 5, index 3 holds 2.
  for (int k = 0; k < 17; k++) want.push_back(k == 1 ? 5 : k == 3 ? 2 : 0);
  EXPECT_EQ(left(), want);
  // Repeating the array (with another change) keeps them.
  ASSERT_EQ(core.post("/api/settings?m=1", R"({"countdown":[0,5,0,2],"name":"x"})").status, 200);
  EXPECT_EQ(left(), want);
}

TEST(LiveSettings, ChangeIsAnnouncedOnTheStream) {
  Core core;
  ASSERT_TRUE(core.start());
  kvrtest::SseClient c;
  ASSERT_TRUE(c.open(core.port()));
  for (int k = 0; k < 5; k++) ASSERT_TRUE(c.next(10000).has_value());
  ASSERT_EQ(core.post("/api/settings?m=2", R"({"name":"新"})").status, 200);
  auto m = c.next(10000);
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->event, "data");
  Json j = Json::parse(m->data);
  EXPECT_EQ(j["m"], 2);
  // The burst already gave this client the machine's full state, so the change arrives as a
  // partial message.
  EXPECT_EQ(j["full"], false);
  EXPECT_EQ(j["settings"]["name"], "新");
  EXPECT_EQ(j["stats"]["name"], "新");
}

}  // namespace
