// Ranking sessions through the real core, the emulated board and kvr-rankd: a counting machine's
// session and its signed reports, the ranks in the statistics, how each failure of the board or
// the server leaves the session, and the boards, models and model requests the console and the
// overlay read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "link_emu.h"
#include "live_sse.h"
#include "rank/register.h"
#include "rankd.h"
#include "support/core.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// Drives a running core over HTTP with a ranking server process behind it and an emulated board
// below it, then checks the result in the core's JSON, the server's request log and the board's
// monitor. The fixture brings all three up; a test registers, which empties the log, issues start
// or stop, and counts logged requests. The core works on its own ticks, so what must happen is
// polled for with a time limit, and what must not happen is checked after a fixed sleep. These
// constants have the form "METHOD /path" without a query, the form logged() compares.
const std::string kStart = "POST /api/v1/session/start";
const std::string kReport = "POST /api/v1/session/report";
const std::string kBoard = "GET /api/v1/ranking";

struct TempDir {
  std::string dir;
  TempDir() {
    // mkdtemp overwrites the X's in place and returns a pointer into this array, so it has to be a
    // writable local that is then copied into dir.
    char tmpl[] = "/tmp/kvr-ranks-XXXXXX";
    dir = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(dir); }
};

// googletest builds a new fixture for each test, so no session, log or config carries over.
// Members are destroyed in reverse order: tmp comes first because the emulator's port and key live
// in its directory, which must outlast the emulator and the core.
class RankSession : public ::testing::Test {
 protected:
  TempDir tmp;
  ranktest::Rankd srv;
  linktest::Emu emu;
  kvrtest::Core core;

  void SetUp() override {
    // The server starts first because url() holds a port that is known only once start() has read
    // it, and the config below needs that URL before the core starts.
    ASSERT_TRUE(srv.start());
    ASSERT_TRUE(emu.start(tmp.dir + "/rxq7", {"--idle", "--key", tmp.dir + "/board.pem"}));
    // The extra pair of braces makes conns an array holding one object; rank is a plain object.
    core.writeConfig(json{{"conns", {{{"port", tmp.dir + "/rxq7"}, {"auto", true}}}},
                          {"rank", {{"server", srv.url()}}}}
                         .dump());
    ASSERT_TRUE(core.start());
    ASSERT_TRUE(kvrtest::waitUntil([&] { return connected(); }, 30s));
  }

  // An empty sn means the board has not been identified yet. The object check covers a reply that
  // is not the expected JSON.
  bool connected() {
    json j = core.get("/api/info").json();
    return j.is_object() && !j["conns"][0]["sn"].get<std::string>().empty();
  }
  void registerAs(json profile = {{"m", 1}, {"nickname", "テスト"}, {"pref", 13}}) {
    auto r = core.post("/api/rank/register", profile.dump());
    ASSERT_EQ(r.status, 200) << r.body;
    // Drops the registration's own requests from the log, so counts and indexes in a test begin at
    // zero here.
    srv.reset();
  }
  void cmd(const std::string& c) {
    ASSERT_EQ(core.post("/api/cmd", json{{"m", 1}, {"cmd", c}}.dump()).status, 200) << c;
  }
  // Asks the core again on each call, so a polling lambda sees current state. Entry 0 is the
  // machine that other calls address as m=1.
  json machine() { return core.get("/api/rank/status").json()["machines"][0]; }
  // The logged requests of one kind, in order.
  std::vector<json> logged(const std::string& call) {
    std::vector<json> out;
    for (const auto& e : srv.log()) {
      // The log keeps the query in a field of its own, so requests that differ only in their query
      // match the same call.
      if (e["method"].get<std::string>() + " " + e["path"].get<std::string>() == call) {
        out.push_back(e);
      }
    }
    return out;
  }
  // Waits for at least n requests, not exactly n; a test that needs the exact number compares the
  // size itself afterwards.
  bool waitLogged(const std::string& call, size_t n, std::chrono::milliseconds d = 30s) {
    return kvrtest::waitUntil([&] { return logged(call).size() >= n; }, d);
  }
  // The log stores a request body as text, so it needs a second parse.
  static json body(const json& entry) { return json::parse(entry["body"].get<std::string>()); }
  void emuReply(const std::string& c, const std::string& mode) {
    emu.control("reply " + c + " " + mode);
    ASSERT_TRUE(emu.sync());
  }
};

TEST_F(RankSession, ACountingMachineReportsAtOnceAndStoppingSendsTheFinalReport) {
  registerAs();
  kvrtest::SseClient events;
  ASSERT_TRUE(events.open(core.port()));
  cmd("start");
  ASSERT_TRUE(waitLogged(kReport, 1));
  // The log shows that the request arrived, not that the core has handled the answer. Waiting for
  // lastOK keeps the rank checks below from running too early.
  ASSERT_TRUE(kvrtest::waitUntil([&] { return machine()["lastOK"] != ""; }));
  std::this_thread::sleep_for(2s);  // a few ticks more: still one session, one report
  EXPECT_EQ(logged(kStart).size(), 1u);
  EXPECT_EQ(logged(kReport).size(), 1u);

  json start = body(logged(kStart)[0]);
  EXPECT_EQ(start["sn"], core.get("/api/info").json()["conns"][0]["sn"]);
  EXPECT_EQ(start["pinMap"], json::array({3, 4, 5}));
  json rep = body(logged(kReport)[0]);
  EXPECT_TRUE(rep["scnt"].get<std::string>().starts_with("$SCNT,")) << rep;
  EXPECT_EQ(rep["final"], false);
  // The token is read from the config file the core wrote, which ties the header to the stored
  // login.
  std::string token = json::parse(core.file("config.json"))["rank"]["token"];
  EXPECT_EQ(logged(kReport)[0]["authorization"], "Bearer " + token);

  json m = machine();
  EXPECT_EQ(m["active"], true);
  EXPECT_EQ(m["err"], "");
  EXPECT_EQ(m["ranks"]["diff"], 1);
  EXPECT_EQ(m["session"]["reports"], 1);

  // The ranks reach the statistics of the event stream.
  bool ranked = false;
  auto deadline = std::chrono::steady_clock::now() + 30s;
  // A null message ends the loop and leaves ranked false. As next() can block for 5 s, the loop
  // may run slightly past its 30 s deadline.
  while (!ranked && std::chrono::steady_clock::now() < deadline) {
    auto msg = events.next(5000);
    if (!msg) break;
    if (msg->event != "data") continue;
    // With exceptions off, bad JSON gives a discarded value, which fails is_object() below instead
    // of throwing.
    json d = json::parse(msg->data, nullptr, false);
    ranked = d.is_object() && d["m"] == 1 && d["stats"]["rankDiff"] == 1 &&
             d["stats"]["rankGames"] == 1;
  }
  EXPECT_TRUE(ranked);

  cmd("stop");
  ASSERT_TRUE(waitLogged(kReport, 2));
  EXPECT_EQ(body(logged(kReport)[1])["final"], true);
  EXPECT_EQ(body(logged(kReport)[1])["sessionId"], rep["sessionId"]);
  EXPECT_TRUE(kvrtest::waitUntil([&] { return machine()["active"] == false; }));
  // Confirms the end from the server's side too: one session in total, and it is closed.
  json sessions = srv.call("GET", "/_rankd/sessions");
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0]["ended"], true);
}

// The one test on the real 30 s beat: a report refused for now goes again 30 s later with the
// very same snapshot, which the server then accepts.
TEST_F(RankSession, ARefusalForNowResendsTheIdenticalSnapshot30sLater) {
  registerAs();
  // With times set to 1 only the first report is refused, and the repeat meets the server's normal
  // handling.
  srv.mode({{"endpoint", kReport}, {"status", 429}, {"body", R"({"error":"混雑しています"})"},
            {"times", 1}});
  cmd("start");
  ASSERT_TRUE(waitLogged(kReport, 1));
  ASSERT_TRUE(kvrtest::waitUntil([&] { return machine()["err"] == "混雑しています"; }));
  EXPECT_EQ(machine()["active"], true);
  // The repeat is due 30 s after the first report, so the default limit of 30 s would leave no
  // margin.
  ASSERT_TRUE(waitLogged(kReport, 2, 60s));
  auto reps = logged(kReport);
  EXPECT_EQ(body(reps[1])["scnt"], body(reps[0])["scnt"]);
  EXPECT_EQ(body(reps[1])["sessionId"], body(reps[0])["sessionId"]);
  EXPECT_TRUE(kvrtest::waitUntil([&] { return machine()["err"] == "" && machine()["lastOK"] != ""; }));
  EXPECT_EQ(logged(kStart).size(), 1u);
}

TEST_F(RankSession, ARefusedReportEndsTheSessionAndANewOneStarts) {
  registerAs();
  // Unlike the 429 above, a 403 gives up the session: the core must fetch a new id and nonce
  // before it reports again.
  srv.mode({{"endpoint", kReport}, {"status", 403}, {"body", R"({"error":"受け付けません"})"},
            {"times", 1}});
  cmd("start");
  ASSERT_TRUE(waitLogged(kReport, 2));
  auto starts = logged(kStart);
  ASSERT_EQ(starts.size(), 2u);
  auto reps = logged(kReport);
  EXPECT_NE(body(reps[1])["sessionId"], body(reps[0])["sessionId"]);
  EXPECT_NE(body(reps[1])["scnt"], body(reps[0])["scnt"]);  // signed over the new nonce
  EXPECT_TRUE(kvrtest::waitUntil([&] { return machine()["active"] == true && machine()["err"] == ""; }));
}

TEST_F(RankSession, ChangingTheMakerOrMachineNameEndsAndRestartsTheSession) {
  registerAs();
  cmd("start");
  ASSERT_TRUE(waitLogged(kReport, 1));
  // n counts the reports logged so far and is also the index of the next one. Each change adds
  // two: the old session's final report and the new session's first. With n = 1 the test waits for
  // 3 and reads reps[1] and reps[2]; with n = 3 it waits for 5 and reads reps[3] and reps[4].
  // round is likewise the index of the newest start.
  int n = 1, round = 1;
  for (const json& change : {json{{"makerName", "ＡＢＣ"}}, json{{"machineName", "スパラッキ7"}}}) {
    ASSERT_EQ(core.post("/api/settings?m=1", change.dump()).status, 200) << change;
    ASSERT_TRUE(waitLogged(kReport, n + 2)) << change;
    auto reps = logged(kReport);
    auto starts = logged(kStart);
    ASSERT_EQ(starts.size(), static_cast<size_t>(round + 1)) << change;
    EXPECT_EQ(body(reps[n])["final"], true) << change;
    EXPECT_EQ(body(reps[n + 1])["final"], false) << change;
    EXPECT_NE(body(reps[n])["sessionId"], body(reps[n + 1])["sessionId"]) << change;
    json s = body(starts[round]);
    for (const auto& [k, v] : change.items()) {
      // The settings keys makerName and machineName travel as maker and machine in the start
      // request.
      EXPECT_EQ(s[k == "makerName" ? "maker" : "machine"], v) << change;
    }
    n += 2;
    round++;
  }
  // The server matched the new names to its model: the per-model ranks come with the report.
  ASSERT_TRUE(kvrtest::waitUntil([&] { return machine()["model"] == "m1002"; }));
  // The name shown is the server's spelling of the model, not the one typed in the settings.
  EXPECT_EQ(machine()["modelName"], "スーパー・ラッキー-7");
  EXPECT_TRUE(kvrtest::waitUntil([&] { return machine()["modelRanks"].is_object(); }));
}

TEST_F(RankSession, AnUnpluggedBoardDropsTheSessionWithoutARequest) {
  registerAs();
  cmd("start");
  ASSERT_TRUE(waitLogged(kReport, 1));
  ASSERT_TRUE(kvrtest::waitUntil([&] { return machine()["active"] == true; }));
  // Counts requests of every kind, so a final report or a new start after the unplugging would
  // also show. The first report is already logged, and the next beat is far beyond the 2 s sleep.
  size_t before = srv.log().size();
  emu.kill();
  ASSERT_TRUE(kvrtest::waitUntil([&] { return machine()["active"] == false; }));
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(srv.log().size(), before);
}

TEST_F(RankSession, ASnapshotTheBoardsKeyDoesNotConfirmIsNeverSent) {
  for (const char* mode : {"badsig", "malformed"}) {
    registerAs();
    // Set before the start, so that the session's first signature is already the spoiled one.
    emuReply("SIGN", mode);
    cmd("start");
    ASSERT_TRUE(waitLogged(kStart, 1)) << mode;
    ASSERT_TRUE(kvrtest::waitUntil([&] { return machine()["err"] == kvr::kRankSigFailed; }))
        << mode << ": " << machine();
    std::this_thread::sleep_for(2s);
    EXPECT_TRUE(logged(kReport).empty()) << mode;
    // The session stays open: a bad signature holds back the report but does not end what the
    // server granted.
    EXPECT_EQ(machine()["active"], true) << mode;
    // Unregistering forgets the session for the next round.
    cmd("stop");
    ASSERT_EQ(core.post("/api/rank/unregister").status, 200);
    emuReply("SIGN", "ok");
  }
}

TEST_F(RankSession, ANonceThatIsNotPlainHexNeverReachesTheBoard) {
  registerAs();
  // Put into a board command unchecked, this nonce would end the line after "00" and leave "R" as
  // a command of its own. No times is given here, unlike in the tests that refuse a single report.
  srv.mode({{"endpoint", kStart},
            {"status", 200},
            {"body", json{{"sessionId", "s9"}, {"nonce", "00\r\nR"}}.dump()}});
  // A board reset ("R") would clear its counters: watch them.
  emu.control("send $CNT,1,500,300,0,0,0,0");
  ASSERT_TRUE(emu.sync());
  cmd("start");
  ASSERT_TRUE(waitLogged(kStart, 1));
  ASSERT_TRUE(kvrtest::waitUntil([&] { return machine()["err"] == kvr::kRankBadAnswer; }));
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(logged(kStart).size(), 1u);  // the next try waits 20 s, not every tick
  EXPECT_TRUE(logged(kReport).empty());
  EXPECT_EQ(machine()["active"], false);
  json mon = core.get("/api/monitor?m=1").json();
  EXPECT_EQ(mon.dump().find("$CLR"), std::string::npos) << mon;
}

TEST_F(RankSession, BoardsAreAskedOnceAMinuteAndServedOldWhenTheServerIsDown) {
  // pref 0 counts as no prefecture, which is what makes the scope=pref query below fail.
  registerAs({{"m", 1}, {"nickname", "テスト"}, {"pref", 0}});
  // Errors of the query itself, before any request.
  auto pref = core.get("/api/rank/board?scope=pref");
  EXPECT_EQ(pref.status, 400);
  EXPECT_EQ(pref.json()["error"], "都道府県が未登録です");
  auto mine = core.get("/api/rank/board?scope=mymodel&m=1");
  EXPECT_EQ(mine.status, 400);
  EXPECT_EQ(mine.json()["error"], "nomodel");
  EXPECT_TRUE(logged(kBoard).empty());

  auto first = core.get("/api/rank/board?metric=games&period=month");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.header("Content-Type"), "application/json; charset=utf-8");
  EXPECT_TRUE(first.json()["items"].is_array());
  // The same query with its parameters swapped must hit the stored answer, so the order a caller
  // uses does not matter.
  auto second = core.get("/api/rank/board?period=month&metric=games");
  EXPECT_EQ(second.body, first.body);
  ASSERT_EQ(logged(kBoard).size(), 1u);
  EXPECT_EQ(logged(kBoard)[0]["query"], "limit=50&metric=games&period=month&scope=all");
  // Unknown values are the defaults: another query.
  ASSERT_EQ(core.get("/api/rank/board?metric=x&period=y&scope=z").status, 200);
  ASSERT_EQ(logged(kBoard).size(), 2u);
  EXPECT_EQ(logged(kBoard)[1]["query"], "limit=50&metric=diff&period=day&scope=all");

  // A minute on, with the server gone: the old answer.
  srv.kill();
  // Must exceed the minute an answer stays fresh; a shorter wait would not touch the fallback for
  // a dead server.
  std::this_thread::sleep_for(61s);
  auto old = core.get("/api/rank/board?metric=games&period=month");
  EXPECT_EQ(old.status, 200);
  EXPECT_EQ(old.body, first.body);
  // This metric was not asked before, so there is no old answer to fall back on. If it were an
  // unknown value it would become diff and find the board stored above.
  auto none = core.get("/api/rank/board?metric=bonus");
  EXPECT_EQ(none.status, 400);
  EXPECT_EQ(none.json()["error"], kvr::kRankUnreachable);
}

TEST_F(RankSession, ALoginChangeNeverServesTheOldPlayersBoard) {
  registerAs();
  auto first = core.get("/api/rank/board");
  ASSERT_EQ(first.status, 200);
  ASSERT_EQ(core.post("/api/rank/unregister").status, 200);
  // Also empties the log, so the single board request counted below is the one made under the new
  // login.
  registerAs({{"m", 1}, {"nickname", "次の人"}, {"pref", 1}});
  ASSERT_EQ(core.get("/api/rank/board").status, 200);
  EXPECT_EQ(logged(kBoard).size(), 1u);  // asked again, with the new login
  std::string token = json::parse(core.file("config.json"))["rank"]["token"];
  EXPECT_EQ(logged(kBoard)[0]["authorization"], "Bearer " + token);
}

TEST_F(RankSession, ModelsAndModelRequests) {
  registerAs();
  ASSERT_EQ(core.post("/api/settings?m=1", R"({"makerName":"abc","machineName":"スパラッキ7"})").status,
            200);
  auto r = core.get("/api/rank/models");
  ASSERT_EQ(r.status, 200) << r.body;
  json j = r.json();
  EXPECT_EQ(j["models"].size(), 3u);
  // rankModel is empty while resolved is m1002, so the match came from the maker and machine
  // names.
  EXPECT_EQ(j["machines"], json::parse(
      R"([{"maker":"abc","name":"スパラッキ7","rankModel":"","resolved":"m1002"}])"));
  EXPECT_EQ(core.get("/api/rank/models").status, 200);
  EXPECT_EQ(logged("GET /api/v1/models").size(), 1u);  // kept for ten minutes
  EXPECT_EQ(core.get("/api/rank/models?fresh=1").status, 200);
  EXPECT_EQ(logged("GET /api/v1/models").size(), 2u);

  // The machine's own model decides the board of its model.
  ASSERT_EQ(core.get("/api/rank/board?scope=mymodel&m=1").status, 200);
  // The core turns mymodel into scope=model plus the resolved id; without a resolved model the
  // same query ends in the nomodel error.
  EXPECT_EQ(logged(kBoard).back()["query"], "limit=50&metric=diff&model=m1002&period=day&scope=model");

  auto add = core.post("/api/rank/request", R"({"maker":"新メーカー","name":"新機種","note":"よろしく"})");
  ASSERT_EQ(add.status, 200) << add.body;
  EXPECT_EQ(add.json()["status"], "added");
  // Sent without the note, it still counts as a repeat: maker and name are enough to recognise it.
  EXPECT_EQ(core.post("/api/rank/request", R"({"maker":"新メーカー","name":"新機種"})").json()["status"],
            "already");
  auto list = core.get("/api/rank/request").json();
  ASSERT_EQ(list["requests"].size(), 1u);
  EXPECT_EQ(list["requests"][0]["name"], "新機種");
  auto bad = core.post("/api/rank/request", R"({"maker":5})");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.json()["error"], "リクエストが正しくありません");
  // The body is valid JSON of 9011 bytes, so its size is what gets it refused.
  EXPECT_EQ(core.post("/api/rank/request", "{\"note\":\"" + std::string(9000, 'x') + "\"}").status, 413);
}

}  // namespace
