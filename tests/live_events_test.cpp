// The event stream of the real core: the burst a new client gets, partial messages that extend
// what the client holds, alarms only for events after the connect, info without data for a
// configuration change, coalescing, and the cap on open streams.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "link_emu.h"
#include "live_sse.h"
#include "support/core.h"

namespace {

using namespace std::chrono_literals;
using kvrtest::Core;
using kvrtest::SseClient;
using kvrtest::SseMsg;
using Json = nlohmann::json;

Json parse(const SseMsg& m) { return Json::parse(m.data); }

// Connects and reads the burst a new client gets: the info object and four data messages.
std::vector<SseMsg> connect(SseClient& c, const Core& core) {
  EXPECT_TRUE(c.open(core.port()));
  EXPECT_EQ(c.status(), 200);
  std::vector<SseMsg> out;
  while (out.size() < 5) {
    auto m = c.next(10000);
    if (!m) break;
    out.push_back(*m);
  }
  return out;
}

// Machine files that make a machine count from the start, with extra settings.
std::string runningMachine(const std::string& settings = "{}") {
  return R"({"settings":)" + settings + R"(,"state":{"running":true}})";
}

// A configuration with machines fed by the demo at the given speed.
std::string demoConfig(int machineCount, std::vector<int> demoMachines, double speed = 20) {
  Json cfg = {{"machineCount", machineCount}, {"conns", Json::array()}};
  for (int m = 1; m <= 4; m++) {
    bool demo = std::find(demoMachines.begin(), demoMachines.end(), m) != demoMachines.end();
    cfg["conns"].push_back({{"port", ""}, {"auto", true}, {"demo", demo}, {"demoSpeed", speed}});
  }
  return cfg.dump();
}

TEST(LiveEvents, FreshClientGetsOneInfoAndFourFullDataMessages) {
  Core core;
  ASSERT_TRUE(core.start());
  SseClient c;
  auto burst = connect(c, core);
  EXPECT_TRUE(c.next(300) == std::nullopt) << "nothing beyond the burst";
  EXPECT_EQ(c.header("Content-Type"), "text/event-stream");
  EXPECT_EQ(c.header("Cache-Control"), "no-store");
  EXPECT_EQ(c.header("Connection"), "keep-alive");

  ASSERT_EQ(burst.size(), 5u);
  for (const auto& m : burst) EXPECT_EQ(m.chunk, burst[0].chunk) << "one burst";
  EXPECT_EQ(burst[0].event, "info");
  EXPECT_EQ(parse(burst[0])["version"], "2.0.51");
  for (int m = 1; m <= 4; m++) {
    SCOPED_TRACE(m);
    const SseMsg& msg = burst[static_cast<size_t>(m)];
    EXPECT_EQ(msg.event, "data");
    Json j = parse(msg);
    EXPECT_EQ(j["m"], m);
    EXPECT_EQ(j["full"], true);
    EXPECT_EQ(j["histFrom"], 0);
    EXPECT_EQ(j["ptFrom"], 0);
    EXPECT_EQ(j["points"].size(), 1u);
    EXPECT_EQ(j["conn"]["status"], "未接続");
    EXPECT_FALSE(j["conn"].contains("monitor"));
    EXPECT_EQ(j["stats"]["id"], m);
  }
  // An idle core sends nothing more.
  EXPECT_FALSE(c.next(1000).has_value());
}

TEST(LiveEvents, DataMessageKeysAreInTheirFixedOrder) {
  Core core;
  ASSERT_TRUE(core.start());
  SseClient c;
  auto burst = connect(c, core);
  ASSERT_GE(burst.size(), 2u);
  nlohmann::ordered_json j = nlohmann::ordered_json::parse(burst[1].data);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"m", "epoch", "settings", "stats", "history", "points",
                                            "conn", "full", "carryCycle", "carryTenjo", "histFrom",
                                            "ptFrom"}));
}

// Follows one machine as a page would and checks every partial message against what was sent.
struct Follower {
  size_t hist = 0, pts = 0;
  Json lastPoint;
  int partials = 0;
  void apply(const Json& j) {
    if (j["full"] == true) {
      hist = j["history"].size();
      pts = j["points"].size();
    } else {
      EXPECT_EQ(j["histFrom"], hist);
      EXPECT_EQ(j["ptFrom"], pts > 0 ? pts - 1 : 0);
      // The last point already sent comes again (it may have changed in place), then the new.
      ASSERT_FALSE(j["points"].empty());
      EXPECT_EQ(j["points"][0]["g"], lastPoint["g"]);
      hist = j["histFrom"].get<size_t>() + j["history"].size();
      pts = j["ptFrom"].get<size_t>() + j["points"].size();
      partials++;
    }
    if (!j["points"].empty()) lastPoint = j["points"].back();
  }
};

TEST(LiveEvents, ChangesOfOneMachineArriveAsPartialMessagesForIt) {
  Core core;
  core.writeFile("config.json", demoConfig(2, {2}));
  core.writeFile("autosave/machine2.json", runningMachine());
  ASSERT_TRUE(core.start());
  SseClient c;
  auto burst = connect(c, core);
  Follower f;
  for (const auto& m : burst) {
    if (m.event == "data" && parse(m)["m"] == 2) f.apply(parse(m));
  }
  int64_t games = 0;
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while ((f.partials < 5 || games < 3) && std::chrono::steady_clock::now() < deadline) {
    auto m = c.next(5000);
    ASSERT_TRUE(m.has_value());
    if (m->event != "data") continue;
    Json j = parse(*m);
    ASSERT_EQ(j["m"], 2) << "only machine 2 changes";
    EXPECT_EQ(j["full"], false);
    EXPECT_FALSE(j.contains("carry"));
    f.apply(j);
    games = j["stats"]["games"].get<int64_t>();
  }
  EXPECT_GE(f.partials, 5);
  EXPECT_GE(games, 3);
  EXPECT_GE(f.pts, 2u);
}

TEST(LiveEvents, OneCounterLineGivesOnePartialMessageForItsMachine) {
  Core core;
  std::filesystem::create_directories(core.dir());
  std::string link = core.dir() + "/rxq7";
  linktest::Emu emu;
  ASSERT_TRUE(emu.start(link, {"--idle"}));
  Json cfg = {{"machineCount", 2}, {"conns", Json::array()}};
  for (int m = 1; m <= 4; m++)
    cfg["conns"].push_back({{"port", m == 2 ? link : ""}, {"auto", m == 2}, {"demo", false}});
  core.writeConfig(cfg.dump());
  core.writeFile("autosave/machine2.json", runningMachine());
  ASSERT_TRUE(core.start());
  SseClient c;
  Follower f;
  for (const auto& m : connect(c, core)) {
    if (m.event == "data" && parse(m)["m"] == 2) f.apply(parse(m));
  }
  // A baseline and two bets, until the board's lines are counted; then quiet (saved, no more
  // re-announcements).
  int64_t in = 500;
  auto sendIn = [&](int seq) {
    emu.control("send $CNT," + std::to_string(seq) + "," + std::to_string(in) + ",0,0,0,0,0");
  };
  auto seenIn = [&](int64_t want, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      auto m = c.next(ms);
      if (!m) return false;
      if (m->event != "data") continue;
      Json j = parse(*m);
      EXPECT_EQ(j["m"], 2);
      f.apply(j);
      if (j["stats"]["rawIn"] == want) return true;
    }
    return false;
  };
  bool up = false;
  for (int k = 0; k < 60 && !up; k++) {
    sendIn(0);
    up = seenIn(in, 500);
  }
  ASSERT_TRUE(up) << "the board's lines reach the machine";
  for (int k = 1; k <= 2; k++) {
    in += 3;
    sendIn(k);
    ASSERT_TRUE(seenIn(in, 10000));
  }
  for (const auto& m : c.drain(1500, 20000)) {
    if (m.event == "data") f.apply(parse(m));
  }

  size_t hist = f.hist, pts = f.pts;
  in += 3;
  sendIn(3);
  auto msgs = c.drain(1000, 10000);
  std::vector<Json> data;
  for (const auto& m : msgs) {
    if (m.event == "data") data.push_back(parse(m));
  }
  ASSERT_GE(data.size(), 1u);
  const Json& j = data[0];
  EXPECT_EQ(j["m"], 2);
  EXPECT_EQ(j["full"], false);
  EXPECT_EQ(j["histFrom"], hist);
  EXPECT_EQ(j["ptFrom"], pts - 1);
  EXPECT_EQ(j["stats"]["rawIn"], in);
  for (const auto& d : data) EXPECT_EQ(d["m"], 2) << "no other machine is sent";
}

// The tick announces a machine only for what it changed itself: a bet that opens a game (nothing
// for the tick to close later) is one data message, however long the machine stays unsaved.
TEST(LiveEvents, OneBetLineGivesExactlyOneDataMessage) {
  Core core;
  std::filesystem::create_directories(core.dir());
  std::string link = core.dir() + "/rxq7";
  linktest::Emu emu;
  ASSERT_TRUE(emu.start(link, {"--idle"}));
  Json cfg = {{"machineCount", 1}, {"conns", Json::array()}};
  for (int m = 1; m <= 4; m++)
    cfg["conns"].push_back({{"port", m == 1 ? link : ""}, {"auto", m == 1}, {"demo", false}});
  core.writeConfig(cfg.dump());
  core.writeFile("autosave/machine1.json", runningMachine());
  ASSERT_TRUE(core.start());
  SseClient c;
  connect(c, core);
  // The baseline, repeated until the board's lines reach the machine.
  bool up = false;
  for (int k = 0; k < 60 && !up; k++) {
    emu.control("send $CNT,0,500,0,0,0,0,0");
    for (const auto& m : c.drain(500, 2000)) {
      if (m.event == "data" && parse(m)["stats"]["rawIn"] == 500) up = true;
    }
  }
  ASSERT_TRUE(up) << "the board's lines reach the machine";
  c.drain(1500, 20000);

  emu.control("send $CNT,1,503,0,0,0,0,0");
  int data = 0;
  for (const auto& m : c.readFor(4000)) {
    if (m.event != "data") continue;
    data++;
    EXPECT_EQ(parse(m)["stats"]["rawIn"], 503);
  }
  EXPECT_EQ(data, 1);
}

TEST(LiveEvents, ResetMakesTheNextMessageFull) {
  Core core;
  core.writeFile("config.json", demoConfig(1, {1}));
  core.writeFile("autosave/machine1.json", runningMachine());
  ASSERT_TRUE(core.start());
  SseClient c;
  connect(c, core);
  // Partial messages while the demo counts.
  int partials = 0;
  int64_t epoch = -1;
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (partials < 2 && std::chrono::steady_clock::now() < deadline) {
    auto m = c.next(5000);
    ASSERT_TRUE(m.has_value());
    if (m->event != "data") continue;
    Json j = parse(*m);
    ASSERT_EQ(j["full"], false);
    epoch = j["epoch"].get<int64_t>();
    partials++;
  }
  ASSERT_EQ(partials, 2);
  ASSERT_EQ(core.post("/api/cmd", R"({"m":1,"cmd":"reset"})").status, 200);
  // Messages built before the reset may still be on their way; the first one of the new epoch
  // is full, and so is nothing after it unless something else resets.
  bool sawFull = false;
  while (!sawFull && std::chrono::steady_clock::now() < deadline) {
    auto m = c.next(5000);
    ASSERT_TRUE(m.has_value());
    if (m->event != "data") continue;
    Json j = parse(*m);
    if (j["epoch"] == epoch) continue;
    EXPECT_GT(j["epoch"].get<int64_t>(), epoch);
    EXPECT_EQ(j["full"], true);
    EXPECT_EQ(j["histFrom"], 0);
    EXPECT_EQ(j["ptFrom"], 0);
    sawFull = true;
  }
  EXPECT_TRUE(sawFull);
  auto m = c.next(5000);
  ASSERT_TRUE(m.has_value());
  if (m->event == "data") {
    EXPECT_EQ(parse(*m)["full"], false) << "only the first message after the reset is full";
  }
}

TEST(LiveEvents, AlarmsOnlyForEventsQueuedAfterTheClientConnected) {
  // Every game with a payout starts a one-game countdown whose end is an event without p.
  std::string settings = R"({"gcdEnable":true,"gcdGames":1,"gcdStart":[)";
  for (int k = 0; k < 17; k++) settings += k ? ",true" : "true";
  settings += "]}";
  Core core;
  core.writeFile("config.json", demoConfig(1, {1}, 30));
  core.writeFile("autosave/machine1.json", runningMachine(settings));
  ASSERT_TRUE(core.start());

  SseClient a;
  connect(a, core);
  std::set<int64_t> seenA;
  auto collect = [](SseClient& c, std::set<int64_t>& seqs, std::vector<Json>* alarms, int ms) {
    for (auto& m : c.readFor(ms)) {
      if (m.event != "alarm") continue;
      Json j = parse(m);
      EXPECT_TRUE(seqs.insert(j["seq"].get<int64_t>()).second) << "delivered twice: " << m.data;
      if (alarms) alarms->push_back(j);
    }
  };
  // Wait for events while A listens.
  auto deadline = std::chrono::steady_clock::now() + 60s;
  while (seenA.size() < 2 && std::chrono::steady_clock::now() < deadline) collect(a, seenA, nullptr, 300);
  ASSERT_GE(seenA.size(), 2u);

  // Stop the demo; wait until the machine has settled (open games closed by the tick).
  ASSERT_EQ(core.post("/api/config", R"({"m":1,"conn":{"demo":false},"reconnect":true})").status,
            200);
  collect(a, seenA, nullptr, 4000);
  int64_t beforeB = *seenA.rbegin();

  SseClient b;
  std::set<int64_t> seenB;
  std::vector<Json> alarmsB;
  for (auto& m : connect(b, core)) EXPECT_NE(m.event, "alarm") << m.data;

  ASSERT_EQ(core.post("/api/config",
                      R"({"m":1,"conn":{"demo":true,"demoSpeed":30},"reconnect":true})")
                .status,
            200);
  deadline = std::chrono::steady_clock::now() + 60s;
  while (alarmsB.size() < 2 && std::chrono::steady_clock::now() < deadline)
    collect(b, seenB, &alarmsB, 300);
  ASSERT_GE(alarmsB.size(), 2u);
  int64_t prev = beforeB;
  for (const auto& j : alarmsB) {
    SCOPED_TRACE(j.dump());
    EXPECT_GT(j["seq"].get<int64_t>(), prev) << "in queue order, none from before the connect";
    prev = j["seq"].get<int64_t>();
    EXPECT_EQ(j["m"], 1);
    EXPECT_EQ(j.size(), 3u);
    EXPECT_TRUE(j["ev"].contains("kind") && j["ev"].contains("text"));
    if (j["ev"]["text"] == "32G カウントダウン終了") {
      EXPECT_FALSE(j["ev"].contains("p"));
    }
  }
  // A got the same events.
  collect(a, seenA, nullptr, 500);
  for (int64_t s : seenB) EXPECT_TRUE(seenA.count(s)) << s;
}

TEST(LiveEvents, ConfigurationChangeGivesInfoAndNoData) {
  Core core;
  ASSERT_TRUE(core.start());
  SseClient c;
  connect(c, core);
  ASSERT_EQ(core.post("/api/config", R"({"consoleLayout":"別レイアウト"})").status, 200);
  auto msgs = c.drain(1000);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].event, "info");
  EXPECT_EQ(parse(msgs[0])["consoleLayout"], "別レイアウト");
  // The same configuration again: the info text is unchanged and not sent.
  ASSERT_EQ(core.post("/api/config", R"({"consoleLayout":"別レイアウト"})").status, 200);
  EXPECT_TRUE(c.drain(1000).empty());
}

TEST(LiveEvents, ConnectionStatusChangeGivesInfoAndNoData) {
  Core core;
  std::filesystem::create_directories(core.dir());
  std::string link = core.dir() + "/rxq7";
  linktest::Emu emu;
  ASSERT_TRUE(emu.start(link, {"--idle"}));
  Json cfg = {{"machineCount", 1}, {"conns", {{{"port", link}, {"auto", true}}}}};
  core.writeConfig(cfg.dump());
  ASSERT_TRUE(core.start());
  SseClient c;
  connect(c, core);
  // The board answers the identity query; once the link is up and quiet, unplug the board.
  auto status = [&] {
    return Json::parse(core.get("/api/info").body)["conns"][0]["status"].get<std::string>();
  };
  ASSERT_TRUE(kvrtest::waitUntil([&] { return status() == "受信中" || status() == "接続中"; }, 30s));
  c.drain(1500, 20000);
  std::string before = status();
  emu.kill();
  ASSERT_TRUE(kvrtest::waitUntil([&] { return status() != before; }, 30s));
  auto msgs = c.drain(1000, 10000);
  int infos = 0;
  for (const auto& m : msgs) {
    EXPECT_NE(m.event, "data") << m.data;
    if (m.event == "info") infos++;
  }
  EXPECT_GE(infos, 1);
}

TEST(LiveEvents, TwoChangesTenMillisecondsApartArriveAsOneSet) {
  Core core;
  ASSERT_TRUE(core.start());
  SseClient c;
  connect(c, core);
  ASSERT_EQ(core.post("/api/settings?m=1", R"({"name":"一"})").status, 200);
  std::this_thread::sleep_for(10ms);
  ASSERT_EQ(core.post("/api/settings?m=3", R"({"name":"三"})").status, 200);
  std::map<int, int> chunkOf;
  auto deadline = std::chrono::steady_clock::now() + 30s;
  while (chunkOf.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    auto m = c.next(5000);
    ASSERT_TRUE(m.has_value());
    if (m->event == "data") chunkOf.emplace(parse(*m)["m"].get<int>(), m->chunk);
  }
  ASSERT_TRUE(chunkOf.count(1) && chunkOf.count(3));
  EXPECT_EQ(chunkOf[1], chunkOf[3]) << "both changes in one pass";
}

TEST(LiveEvents, OpenStreamsAreCappedAndFreedWhenClientsLeave) {
  Core core;
  ASSERT_TRUE(core.start());
  std::vector<std::unique_ptr<SseClient>> open;
  int refused = 0;
  for (int k = 0; k < 100; k++) {
    auto c = std::make_unique<SseClient>();
    ASSERT_TRUE(c->open(core.port()));
    if (c->status() == 200) {
      open.push_back(std::move(c));
    } else {
      refused++;
      EXPECT_EQ(c->status(), 503);
      EXPECT_EQ(c->header("Content-Type"), "text/plain; charset=utf-8");
    }
  }
  EXPECT_EQ(open.size(), 96u);
  EXPECT_EQ(refused, 4);
  // Ordinary requests are still answered.
  EXPECT_EQ(core.get("/api/info").status, 200);
  // Every open stream got its burst.
  for (auto& c : open) {
    auto first = c->next(10000);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->event, "info");
  }
  open.clear();  // all leave
  // Departures are noticed within about a second; then streams can be opened again.
  auto deadline = std::chrono::steady_clock::now() + 30s;
  std::vector<std::unique_ptr<SseClient>> again;
  while (again.size() < 96 && std::chrono::steady_clock::now() < deadline) {
    auto c = std::make_unique<SseClient>();
    ASSERT_TRUE(c->open(core.port()));
    if (c->status() == 200) again.push_back(std::move(c));
    else std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(again.size(), 96u);
}

}  // namespace
