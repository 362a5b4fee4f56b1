// /api/config of the real core: the answer never holds the ranking token; the rules for each key
// of a change; refused bodies and a failed save change nothing; a change is stored and wakes the
// event stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "live_sse.h"
#include "support/core.h"

namespace {

using namespace std::chrono_literals;
using kvrtest::Core;
using Json = nlohmann::json;

// Fetches the whole configuration as the core answers it. A wrong status is only recorded as a
// failure, and a body that is not JSON makes the parse throw, which ends the test.
Json configOf(const Core& core) {
  auto a = core.get("/api/config");
  EXPECT_EQ(a.status, 200);
  return Json::parse(a.body);
}

// Posts a change and returns the parsed answer. Parsing here does not throw: a body that is not
// JSON gives a discarded value, so the caller's own checks fail instead.
Json postConfig(const Core& core, const std::string& body, int status = 200) {
  auto a = core.post("/api/config", body);
  EXPECT_EQ(a.status, status) << body << " -> " << a.body;
  return Json::parse(a.body, nullptr, false);
}

// Reads what is on disk, not what the API answers, so it can show values the answers blank out,
// such as the token.
Json fileConfig(const Core& core) { return Json::parse(core.file("config.json"), nullptr, false); }

TEST(LiveConfig, AnswersNeverHoldTheTokenAndSavesKeepIt) {
  Core core;
  core.writeFile("config.json", R"({"rank":{"enabled":true,"token":"s3cret-token","nickname":"n"}})");
  ASSERT_TRUE(core.start());
  auto get = core.get("/api/config");
  EXPECT_EQ(get.body.find("s3cret"), std::string::npos);
  Json j = Json::parse(get.body);
  EXPECT_EQ(j["rank"]["token"], "");
  EXPECT_EQ(j["rank"]["nickname"], "n");
  auto info = core.get("/api/info");
  EXPECT_EQ(info.body.find("s3cret"), std::string::npos);

  // The change names an unrelated key on purpose. A save built from the blanked answer would write
  // an empty token, which the check of the file below would catch.
  Json after = postConfig(core, R"({"consoleLayout":"L2"})");
  EXPECT_EQ(after["rank"]["token"], "");
  EXPECT_EQ(fileConfig(core)["rank"]["token"], "s3cret-token") << "the stored token is kept";
  EXPECT_EQ(fileConfig(core)["consoleLayout"], "L2");
}

TEST(LiveConfig, EachKeyFollowsItsRule) {
  Core core;
  ASSERT_TRUE(core.start());
  // Taken before any change, as the expected value for the machine 5 case; no case changes the
  // first connection.
  Json base = configOf(core);
  struct Case {
    const char* what;
    const char* body;
    const char* path;  // JSON pointer of the value that must result
    Json want;
  } cases[] = {
      {"conn replaced whole", R"({"m":2,"conn":{"port":"/dev/ttyX"}})", "/conns/1",
       {{"port", "/dev/ttyX"}, {"auto", false}, {"demo", false}, {"demoSpeed", 1.0}, {"ble", false}}},
      {"speed 0 becomes 1", R"({"m":3,"conn":{"demo":true,"demoSpeed":0}})", "/conns/2/demoSpeed", 1.0},
      {"negative speed becomes 1", R"({"m":3,"conn":{"demoSpeed":-4}})", "/conns/2/demoSpeed", 1.0},
      {"speed kept", R"({"m":4,"conn":{"demoSpeed":2.5,"auto":true}})", "/conns/3/demoSpeed", 2.5},
      {"conn for machine 0 ignored", R"({"m":0,"conn":{"port":"p"},"consoleLayout":"A"})",
       "/consoleLayout", "A"},
      {"conn for machine 5 ignored", R"({"m":5,"conn":{"port":"p"}})", "/conns/0", base["conns"][0]},
      {"machine count", R"({"machineCount":3})", "/machineCount", 3},
      {"machine count 5 ignored", R"({"machineCount":5})", "/machineCount", 3},
      {"machine count 0 ignored", R"({"machineCount":0})", "/machineCount", 3},
      {"empty layout ignored", R"({"consoleLayout":""})", "/consoleLayout", "A"},
      {"port for the next start", R"({"httpPort":9100})", "/httpPort", 9100},
      {"port 0 ignored", R"({"httpPort":0})", "/httpPort", 9100},
      {"negative port ignored", R"({"httpPort":-1})", "/httpPort", 9100},
      {"port beyond 65535 ignored", R"({"httpPort":70000})", "/httpPort", 9100},
  };
  // The cases share one core and run in order, so the ignored values expect what an earlier case
  // left: count 3 is set first, then 5 and 0 must both leave 3. Reordering the table breaks these
  // expectations.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Json answer = postConfig(core, c.body);
    // Lookup by pointer on a non-const value yields null for a missing key, so an absent value
    // fails the comparison rather than throwing.
    Json::json_pointer p(c.path);
    EXPECT_EQ(answer[p], c.want);
    EXPECT_EQ(configOf(core)[p], c.want);
    EXPECT_EQ(fileConfig(core)[p], c.want) << "stored";
  }
  // The running server keeps its port.
  EXPECT_EQ(core.get("/api/info").status, 200);
  // The configured port is 9100 by now, but info must still report the port in use.
  EXPECT_EQ(Json::parse(core.get("/api/info").body)["httpPort"], core.port());
}

TEST(LiveConfig, IgnoredOnlyKeyStillRewritesTheFile) {
  Core core;
  ASSERT_TRUE(core.start());
  ASSERT_FALSE(core.exists("config.json"));
  Json before = configOf(core);
  // The answer must equal the whole earlier configuration, so no other key may shift either.
  EXPECT_EQ(postConfig(core, R"({"machineCount":5})"), before);
  ASSERT_TRUE(core.exists("config.json"));
  EXPECT_EQ(fileConfig(core)["machineCount"], 1);
  auto mode = std::filesystem::status(core.dir() + "/config.json").permissions();
  // Exactly 0600: the file can hold the ranking token, so group and others get no access.
  EXPECT_EQ(mode & std::filesystem::perms::all, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(LiveConfig, RefusedBodiesChangeNothing) {
  Core core;
  ASSERT_TRUE(core.start());
  Json before = configOf(core);
  // Most bodies pair a valid machineCount of 2 with one bad key. If keys were applied one by one
  // before the check, the count would change from 1 to 2 and the comparison would fail.
  const char* bodies[] = {"",
                          "{",
                          "[]",
                          R"({"machineCount":"2"})",
                          R"({"machineCount":2,"conn":5,"m":1})",
                          R"({"machineCount":2,"m":1,"conn":{"auto":"yes"}})",
                          R"({"machineCount":2,"m":1.5})",
                          R"({"machineCount":2,"reconnect":1})"};
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    Json err = postConfig(core, body, 400);
    EXPECT_TRUE(err.is_object() && err["error"].is_string()) << err;
    EXPECT_EQ(configOf(core), before);
  }
  EXPECT_FALSE(core.exists("config.json")) << "nothing stored";
}

TEST(LiveConfig, FailedSaveAnswersItsErrorAndKeepsTheOldConfiguration) {
  Core core;
  ASSERT_TRUE(core.start());
  std::filesystem::create_directory(core.dir() + "/config.json");  // cannot be replaced by a file
  Json err = postConfig(core, R"({"machineCount":2})", 400);
  EXPECT_TRUE(err["error"].is_string() && !err["error"].empty()) << err;
  // Both answers must still give 1, so the new count may not take effect when its save fails.
  EXPECT_EQ(configOf(core)["machineCount"], 1);
  EXPECT_EQ(Json::parse(core.get("/api/info").body)["machineCount"], 1);
}

TEST(LiveConfig, ChangeWakesTheStreamAndReconnectStartsTheLink) {
  Core core;
  ASSERT_TRUE(core.start());
  kvrtest::SseClient c;
  ASSERT_TRUE(c.open(core.port()));
  // Reads away the five messages every new client gets, so that a later info message comes from
  // the change.
  for (int k = 0; k < 5; k++) ASSERT_TRUE(c.next(10000).has_value());

  postConfig(core, R"({"machineCount":2,"m":2,"conn":{"demo":true,"demoSpeed":3},"reconnect":true})");
  auto deadline = std::chrono::steady_clock::now() + 30s;
  Json info;
  // Several info messages may arrive before the link reports its demo status, so the loop reads on
  // until one does. Five seconds without any message fails at once; at the deadline the checks
  // below judge the last info seen.
  while (std::chrono::steady_clock::now() < deadline) {
    auto m = c.next(5000);
    ASSERT_TRUE(m.has_value());
    if (m->event != "info") continue;
    info = Json::parse(m->data);
    if (info["conns"][1]["status"] == "デモ") break;
  }
  EXPECT_EQ(info["machineCount"], 2);
  EXPECT_EQ(info["conns"][1]["cfg"]["demo"], true);
  EXPECT_EQ(info["conns"][1]["status"], "デモ");
  // Without reconnect the link stays as it is.
  postConfig(core, R"({"m":2,"conn":{"demo":false}})");
  EXPECT_EQ(Json::parse(core.get("/api/info").body)["conns"][1]["status"], "デモ");
}

}  // namespace
