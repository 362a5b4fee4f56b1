// The device endpoints through the real core: /api/cmd's answers and the demo link's device
// commands, /api/monitor and /api/ports.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/core.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Sends a table of requests to one running core and compares each status and body, then checks
// machine 4's state and the answer to a GET.
TEST(DeviceApi, CmdAnswersAndErrors) {
  kvrtest::Core core;
  ASSERT_TRUE(core.start());
  struct Case {
    std::string method, body;
    int status;
    std::string error;  // "" for {"ok":true}
  } cases[] = {
      {"POST", R"({"m":1,"cmd":"start"})", 200, ""},
      {"POST", R"({"m":4,"cmd":"toggle"})", 200, ""},  // machine 4 works with one machine shown
      {"POST", R"({"m":0,"cmd":"start"})", 400, "リクエストが正しくありません"},
      {"POST", R"({"m":5,"cmd":"start"})", 400, "リクエストが正しくありません"},
      {"POST", R"({"cmd":"start"})", 400, "リクエストが正しくありません"},
      {"POST", R"({"m":"1","cmd":"start"})", 400, "リクエストが正しくありません"},
      {"POST", R"({"m":1,"cmd":7})", 400, "リクエストが正しくありません"},
      {"POST", "not json", 400, "リクエストが正しくありません"},
      {"POST", "", 400, "リクエストが正しくありません"},
      {"POST", "[1]", 400, "リクエストが正しくありません"},
      {"POST", R"({"m":1,"cmd":"explode"})", 400, "不明なコマンドです"},
      {"POST", R"({"m":1,"cmd":"devSend"})", 400, "RX-Q7に接続されていません"},
      {"POST", R"({"m":1,"cmd":"devClear"})", 400, "RX-Q7に接続されていません"},
      {"POST", R"({"m":1,"cmd":"devVer"})", 400, "RX-Q7に接続されていません"},
      {"POST", R"({"m":1,"cmd":"countdownReset","extra":[1,2]})", 200, ""},
      {"POST", R"({"m":1,"cmd":"reset","keepCycle":true})", 200, ""},
      {"POST", R"({"m":1,"cmd":"disconnect"})", 200, ""},
  };
  // The rows share one core and run in order, so state carries over from row to row. Machine 4 is
  // toggled exactly once, which the running check after the loop relies on; a second toggle row
  // would flip it back.
  for (const auto& c : cases) {
    auto r = kvrtest::request(core.port(), c.method, "/api/cmd", c.body,
                              {{"Content-Type", "application/json"}});
    EXPECT_EQ(r.status, c.status) << c.body << " -> " << r.body;
    if (c.error.empty()) {
      json answer = r.json();
      // A reset first keeps the count it clears: its answer names that snapshot too.
      if (std::string_view(c.body).find("\"reset\"") != std::string_view::npos) {
        // A missing snapshot reads as "" and fails the prefix check instead of throwing. The key
        // is then erased so that the comparison below still proves nothing else came with ok. The
        // quoted search leaves countdownReset out of this branch.
        EXPECT_TRUE(answer.value("snapshot", "").starts_with("自動_1台目_")) << r.body;
        answer.erase("snapshot");
      }
      EXPECT_EQ(answer, json({{"ok", true}})) << c.body;
    } else {
      EXPECT_EQ(r.json()["error"], c.error) << c.body;
    }
  }
  // Machine 4 was toggled on, machine 1 reset to a stopped count.
  EXPECT_EQ(core.get("/api/state?m=4").json()["stats"]["running"], true);

  auto g = core.get("/api/cmd");
  EXPECT_EQ(g.status, 405);
  EXPECT_EQ(g.body, "POST only\n");
}

TEST(DeviceApi, MonitorAndPortsAreListsNeverNull) {
  kvrtest::Core core;
  ASSERT_TRUE(core.start());
  auto m = core.get("/api/monitor?m=2");
  EXPECT_EQ(m.status, 200);
  // Compared as raw text, so a null list would fail here.
  EXPECT_EQ(m.body, "[]\n");
  auto p = core.get("/api/ports");
  EXPECT_EQ(p.status, 200);
  // This has to stop the test: looping over a JSON null runs zero times, so the checks below would
  // pass unnoticed. An empty array is fine, as a computer may have no ports.
  ASSERT_TRUE(p.json().is_array()) << p.body;
  for (const auto& e : p.json()) {
    EXPECT_TRUE(e["name"].is_string());
    EXPECT_EQ(e["desc"], "");
  }
}

TEST(DeviceApi, DemoDeviceCommands) {
  kvrtest::Core core;
  // Written before start(), and no connect command follows, so the demo link comes up from this
  // configuration alone.
  core.writeConfig(R"({"conns":[{"demo":true,"demoSpeed":5,"auto":true}]})");
  ASSERT_TRUE(core.start());
  auto lines = [&] {
    std::vector<std::string> out;
    // Drops the 13 characters in front of the board's text, so entries compare from the "$" on.
    // substr throws if an entry is shorter than that.
    for (const auto& l : core.get("/api/monitor?m=1").json()) out.push_back(l.get<std::string>().substr(13));
    return out;
  };
  // The name is pasted in unescaped: devVer becomes {"m":1,"cmd":"devVer"}.
  auto cmd = [&](const std::string& c) { return core.post("/api/cmd", R"({"m":1,"cmd":")" + c + R"("})"); };
  // Wait until the simulator has inserted some medals.
  ASSERT_TRUE(kvrtest::waitUntil([&] {
    auto l = lines();
    unsigned seq = 0, in = 0;
    // Only a counter report as the newest line counts: "$CNT,12,3" gives seq 12 and in 3, which is
    // enough. A count above zero is needed first, or the zeros after devClear would prove nothing.
    return !l.empty() && std::sscanf(l.back().c_str(), "$CNT,%u,%u", &seq, &in) == 2 && in >= 3;
  }, 30s));

  auto has = [&](const std::string& want) {
    for (const auto& x : lines()) {
      if (x == want) return true;
    }
    return false;
  };
  EXPECT_EQ(cmd("devSend").status, 200);  // the fetch does nothing in demo mode
  ASSERT_EQ(cmd("devVer").status, 200);
  EXPECT_TRUE(has("$VER,DEMO"));  // added by the command itself
  ASSERT_EQ(cmd("devClear").status, 200);
  // "$CLR", then directly a report whose counters restarted from zero.
  std::string after;
  ASSERT_TRUE(kvrtest::waitUntil([&] {
    auto l = lines();
    // Adding to k rather than subtracting from size() keeps an empty list from wrapping round. A
    // "$CLR" that is still the last line has no successor yet, so polling goes on.
    for (size_t k = 0; k + 1 < l.size(); k++) {
      if (l[k] == "$CLR") {
        after = l[k + 1];
        return true;
      }
    }
    return false;
  }, 30s));
  unsigned seq, in, out, reg, big;
  ASSERT_EQ(std::sscanf(after.c_str(), "$CNT,%u,%u,%u,%u,%u", &seq, &in, &out, &reg, &big), 5) << after;
  // The sequence number is left out of the sum; only the four counters must be zero.
  EXPECT_EQ(in + out + reg + big, 0u) << after;

  EXPECT_EQ(core.get("/api/info").json()["conns"][0]["status"], "デモ");
  ASSERT_EQ(cmd("disconnect").status, 200);
  EXPECT_EQ(core.get("/api/info").json()["conns"][0]["status"], "未接続");
  // With the demo link gone, the command that succeeded above is refused.
  EXPECT_EQ(cmd("devClear").json()["error"], "RX-Q7に接続されていません");
}

}  // namespace
