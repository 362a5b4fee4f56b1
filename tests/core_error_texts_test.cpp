// The console shows the core's `error` texts to the user as they are: every bad input an endpoint
// refuses is answered with a JSON error said in Japanese, never English-only prose. Codes the pages
// compare literally are not prose and are not asked here. Faults from outside the request — a file
// that cannot be written, a refusal of the ranking server — are said in Japanese too, with the
// path or the server's own words kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "rankd.h"
#include "support/core.h"

namespace {

using nlohmann::json;

bool hasNonASCII(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; });
}

TEST(ErrorTexts, EveryRefusedInputIsAnsweredInJapanese) {
  kvrtest::Core core;
  ASSERT_TRUE(core.start());
  struct Case {
    std::string method, path, body;
    std::string contentType = "application/json";
  };
  const std::vector<Case> cases = {
      {"POST", "/api/cmd", "not json"},
      {"POST", "/api/cmd", R"({"m":9,"cmd":"start"})"},
      {"POST", "/api/cmd", R"({"m":1,"cmd":"explode"})"},
      {"POST", "/api/settings?m=1", "not json"},
      {"POST", "/api/settings?m=1", "[1]"},
      {"POST", "/api/settings?m=1", R"({"name":7})"},
      {"POST", "/api/config", "not json"},
      {"POST", "/api/config", R"({"httpPort":"x"})"},
      {"POST", "/api/undo?m=1", "{}"},
      {"POST", "/api/machine/save", R"({"m":5,"name":"x"})"},
      {"POST", "/api/machine/apply", R"({"m":1,"name":"nope"})"},
      {"POST", "/api/machine/import", "not json"},
      {"POST", "/api/save", R"({"title":""})"},
      {"POST", "/api/load", R"({"name":"nope"})"},
      {"POST", "/api/deletefile?name=..", "{}"},
      {"POST", "/api/rank/config", "[]"},
      {"POST", "/api/rank/config", R"({"enabled":"yes"})"},
      {"POST", "/api/rank/model", R"({"m":1,"model":"x"})"},
      {"POST", "/api/rank/register", "not json"},
      {"POST", "/api/rank/request", "not json"},
      {"POST", "/api/obs/config", "not json"},
      {"POST", "/api/obs/config", R"({"actions":[{"m":"x"}]})"},
      {"POST", "/api/obs/add-source", "not json"},
      {"POST", "/api/obs/add-source", "{}"},
      {"POST", "/api/obs/test", "not json"},
      {"GET", "/api/history/session?id=0", ""},
      {"POST", "/api/history/load?id=0", "{}"},
      {"POST", "/api/history/delete?id=0", "{}"},
      {"GET", "/api/layout?name=nope", ""},
      {"POST", "/api/layout?name=", "{}"},
      {"POST", "/api/layout?name=a", "not json"},
      {"POST", "/api/upload", "{}"},
      {"POST", "/api/upload", "--B\r\nbroken", "multipart/form-data; boundary=B"},
      {"POST", "/api/ble/open", "not json"},
      {"POST", "/api/cmd", std::string(2u << 20, ' ')},  // over the route's body limit
  };
  for (const auto& c : cases) {
    const std::string what = c.method + " " + c.path + " " + c.body.substr(0, 40);
    auto r = kvrtest::request(core.port(), c.method, c.path, c.body, {{"Content-Type", c.contentType}});
    EXPECT_GE(r.status, 400) << what;
    const json j = r.json();
    if (!j.is_object() || !j.contains("error") || !j["error"].is_string()) {
      ADD_FAILURE() << what << ": no JSON error: " << r.body.substr(0, 200);
      continue;
    }
    const std::string err = j["error"];
    EXPECT_FALSE(err.empty()) << what;
    EXPECT_TRUE(hasNonASCII(err)) << what << ": " << err;
  }
}

TEST(ErrorTexts, FileAndRankingServerFaultsAreSaidInJapanese) {
  ranktest::Rankd srv;
  ASSERT_TRUE(srv.start());
  kvrtest::Core core;
  core.writeConfig(json{{"rank", {{"server", srv.url()}, {"token", "tok-1"}}}}.dump());
  ASSERT_TRUE(core.start());

  // A folder where the saved tally's file belongs: the file cannot be put in place.
  std::filesystem::create_directories(core.dir() + "/saves/evening.json");
  auto save = core.post("/api/save?name=evening");
  EXPECT_EQ(save.status, 400) << save.body;
  EXPECT_EQ(save.json().value("error", ""),
            "ファイルを置き換えられません（同じ名前のフォルダがあります）: " + core.dir() + "/saves/evening.json");

  struct Refusal {
    json mode;
    std::string err;
  };
  const std::vector<Refusal> refusals = {
      {{{"status", 502}, {"body", "<html>502</html>"}, {"contentType", "text/html"}},
       "ランキングサーバーが要求を断りました（502 Bad Gateway）"},
      {{{"status", 403}, {"body", R"({"error":"banned"})"}},
       "ランキングサーバーが要求を断りました（403 Forbidden）: banned"},
      {{{"status", 429}, {"body", R"({"error":"混雑中"})"}}, "混雑中"},  // the server's Japanese as it is
  };
  for (const auto& r : refusals) {
    srv.reset();
    json m = r.mode;
    m["endpoint"] = "GET /api/v1/models/request";
    srv.mode(m);
    auto a = core.get("/api/rank/request");
    EXPECT_EQ(a.status, 400) << a.body;
    EXPECT_EQ(a.json().value("error", ""), r.err) << r.mode.dump();
  }
}

}  // namespace
